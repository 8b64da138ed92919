// @ts-check
// The page's elements by id, typed for what each kind of element holds. The pages' markup is
// fixed, so an id names one element of a known kind.

/** @param {string} id */
export const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
/** @param {string} id */
export const inputById = (id) => /** @type {HTMLInputElement} */ (document.getElementById(id));
/** @param {string} id */
export const buttonById = (id) => /** @type {HTMLButtonElement} */ (document.getElementById(id));
/** @param {string} id */
export const progressById = (id) => /** @type {HTMLProgressElement} */ (document.getElementById(id));
/** @param {string} id */
export const detailsById = (id) => /** @type {HTMLDetailsElement} */ (document.getElementById(id));
/** @param {string} id */
export const selectById = (id) => /** @type {HTMLSelectElement} */ (document.getElementById(id));
/** @param {string} id */
export const textAreaById = (id) => /** @type {HTMLTextAreaElement} */ (document.getElementById(id));
/** @param {string} id */
export const canvasById = (id) => /** @type {HTMLCanvasElement} */ (document.getElementById(id));

/**
 * Every element that matches a selector, as buttons (the panel's button groups).
 * @param {string} selector
 */
export const buttonsBy = (selector) => /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll(selector));

// Keeps `--header-height` on the root at the sticky header's height, so that what the keyboard or
// the page brings into view stops below the header (the stylesheet's scroll-padding-top), however
// many rows the header wraps into.
export function keepClearOfHeader() {
  const header = document.querySelector('header');
  if (!header) return;
  const root = document.documentElement;
  new ResizeObserver(() => root.style.setProperty('--header-height', `${header.offsetHeight}px`)).observe(header);
}
