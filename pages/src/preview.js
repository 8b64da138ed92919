// @ts-check
// The toolpath preview on a canvas, X to the right and Y up: the travel area, the program's moves
// (rapids dashed, cutting moves solid, the done part in its own colour), refused lines in red and
// the machine's point. It frames the program's extent, or the whole travel area.
const COLOURS = {
  area: '#c9d3dc',
  cut: '#2f6fb0',
  rapid: '#8aa4bd',
  done: '#1f9d55',
  refused: '#d32f2f',
  position: '#d33',
};
const MIN_SPAN = 10; // steps: a program of one point still gets a frame

/** @typedef {{ x: number, y: number }} XY */
/**
 * What the preview shows: the program's moves and refused lines, how many moves are done, the
 * machine's point, the travel limits, and whether it frames the whole travel area.
 * @typedef {{ moves?: import('./records.js').Move[], refused?: { from: XY, to?: XY }[], done?: number,
 *   position: XY, limits: import('./limits.js').Limits, whole?: boolean }} PreviewView
 */

// The box of machine steps to frame: { minX, minY, maxX, maxY }. view: { moves, refused,
// position, limits, whole }. With whole, or with nothing to show, the travel area (and whatever
// lies outside it); otherwise the program's moves and refused lines, with a margin.
/** @param {PreviewView} view */
function previewExtent(view) {
  const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  /** @param {XY} p */
  const widen = (p) => {
    if (p.x < box.minX) box.minX = p.x;
    if (p.x > box.maxX) box.maxX = p.x;
    if (p.y < box.minY) box.minY = p.y;
    if (p.y > box.maxY) box.maxY = p.y;
  };
  const { moves = [], refused = [] } = view;
  if (moves.length) widen(moves[0].from);
  for (const m of moves) widen(m.to);
  for (const r of refused) {
    if (r.to) widen(r.to);
    if (r.from) widen(r.from);
  }
  const empty = box.minX === Infinity;
  if (view.whole || empty) {
    widen({ x: 0, y: 0 });
    widen({ x: view.limits.limitX, y: view.limits.limitY });
    widen(view.position);
    return box;
  }
  const spanX = Math.max(MIN_SPAN, box.maxX - box.minX);
  const spanY = Math.max(MIN_SPAN, box.maxY - box.minY);
  const midX = (box.minX + box.maxX) / 2;
  const midY = (box.minY + box.maxY) / 2;
  const pad = 1.06;
  return {
    minX: midX - (spanX * pad) / 2,
    maxX: midX + (spanX * pad) / 2,
    minY: midY - (spanY * pad) / 2,
    maxY: midY + (spanY * pad) / 2,
  };
}

// view: { moves, done (how many moves are finished), position, limits, refused, whole }.
// Returns { drawn (segments stroked), extent }. Segments shorter than a pixel are joined, so a
// program of half a million chords draws in a few milliseconds.
/** @param {HTMLCanvasElement} canvas @param {PreviewView} view */
function drawPreview(canvas, view) {
  const ratio = globalThis.devicePixelRatio || 1;
  const width = canvas.clientWidth || canvas.width;
  const height = canvas.clientHeight || canvas.height;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const ctx = canvas.getContext('2d');
  // None only for a canvas that holds another kind of context, which the panel's never does.
  if (!ctx) return { drawn: 0, extent: previewExtent(view) };
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);

  const { moves = [], done = 0, position, limits, refused = [] } = view;
  const extent = previewExtent(view);
  const margin = 12;
  const spanX = Math.max(1, extent.maxX - extent.minX);
  const spanY = Math.max(1, extent.maxY - extent.minY);
  const scale = Math.min((width - 2 * margin) / spanX, (height - 2 * margin) / spanY);
  const left = (width - spanX * scale) / 2;
  const bottom = height - (height - spanY * scale) / 2;
  /** @param {number} x */
  const px = (x) => left + (x - extent.minX) * scale;
  /** @param {number} y */
  const py = (y) => bottom - (y - extent.minY) * scale;

  ctx.strokeStyle = COLOURS.area;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.strokeRect(px(0), py(limits.limitY), limits.limitX * scale, limits.limitY * scale);

  // One path per run of moves of the same look. A short segment that ends on a pixel this look
  // has already drawn through adds nothing visible and is left out, so the work (and the
  // canvas's own rasterising, which is the dearer part) grows with the pixels the path covers,
  // not with the chords: half a million chords of small arcs draw in tens of milliseconds.
  const cols = Math.max(1, Math.ceil(width));
  const rows = Math.max(1, Math.ceil(height));
  const covered = { done: new Uint8Array(cols * rows), rapid: new Uint8Array(cols * rows), cut: new Uint8Array(cols * rows) };
  /** @param {number} x @param {number} y */
  const cell = (x, y) => {
    const cx = Math.floor(x);
    const cy = Math.floor(y);
    return cx >= 0 && cy >= 0 && cx < cols && cy < rows ? cy * cols + cx : -1;
  };
  /** @type {string | null} */
  let style = null;
  let drawn = 0;
  let lastX = 0;
  let lastY = 0;
  let penAt = true; // the path's current point is (lastX, lastY)
  const looks = {
    done: { colour: COLOURS.done, width: 3, dash: [] },
    rapid: { colour: COLOURS.rapid, width: 1.25, dash: [5, 4] },
    cut: { colour: COLOURS.cut, width: 1.75, dash: [] },
  };
  const finish = () => {
    if (style) ctx.stroke();
    style = null;
  };
  for (let i = 0; i < moves.length; i += 1) {
    const move = moves[i];
    const look = i < done ? 'done' : move.rapid ? 'rapid' : 'cut';
    const x = px(move.to.x);
    const y = py(move.to.y);
    if (look !== style) {
      finish();
      style = look;
      ctx.beginPath();
      ctx.strokeStyle = looks[look].colour;
      ctx.lineWidth = looks[look].width;
      ctx.setLineDash(looks[look].dash);
      lastX = px(move.from.x);
      lastY = py(move.from.y);
      ctx.moveTo(lastX, lastY);
      penAt = true;
    }
    const short = Math.abs(x - lastX) < 2 && Math.abs(y - lastY) < 2;
    const at = cell(x, y);
    if (short && (at < 0 || covered[look][at])) {
      lastX = x;
      lastY = y;
      penAt = false;
      continue;
    }
    if (!penAt) ctx.moveTo(lastX, lastY);
    ctx.lineTo(x, y);
    if (at >= 0) covered[look][at] = 1;
    lastX = x;
    lastY = y;
    penAt = true;
    drawn += 1;
  }
  finish();

  ctx.setLineDash([]);
  ctx.strokeStyle = COLOURS.refused;
  ctx.fillStyle = COLOURS.refused;
  ctx.lineWidth = 3;
  for (const r of refused) {
    if (!r.to) continue;
    ctx.beginPath();
    ctx.moveTo(px(r.from.x), py(r.from.y));
    ctx.lineTo(px(r.to.x), py(r.to.y));
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(px(r.to.x), py(r.to.y), 4, 0, 2 * Math.PI);
    ctx.fill();
  }

  // The machine's point; at the edge, hollow, when it lies outside the frame.
  const cx = px(position.x);
  const cy = py(position.y);
  const inside = cx >= 0 && cx <= width && cy >= 0 && cy <= height;
  ctx.beginPath();
  ctx.arc(Math.min(width - 6, Math.max(6, cx)), Math.min(height - 6, Math.max(6, cy)), 5, 0, 2 * Math.PI);
  if (inside) {
    ctx.fillStyle = COLOURS.position;
    ctx.fill();
  } else {
    ctx.strokeStyle = COLOURS.position;
    ctx.lineWidth = 2;
    ctx.stroke();
  }
  return { drawn, extent };
}

export { previewExtent, drawPreview };
