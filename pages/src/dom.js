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
// many rows the header wraps into; and `--window-card-height` at the window card's, for the same
// below the card while the stylesheet pins it under the header.
export function keepClearOfHeader() {
  const root = document.documentElement;
  for (const [selector, name] of [['header', '--header-height'], ['#window-card', '--window-card-height']]) {
    const element = /** @type {HTMLElement | null} */ (document.querySelector(selector));
    if (element) new ResizeObserver(() => root.style.setProperty(name, `${element.offsetHeight}px`)).observe(element);
  }
}
