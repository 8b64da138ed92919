// The toolpath preview: the travel area, the program's moves (the done part in its own colour)
// and the machine's point, on a canvas, X to the right and Y up.
(function (exports) {
  'use strict';

  // Indices of the moves to draw when there are too many for the canvas: every k-th end point,
  // always the last, at most about max in all. All of them when count <= max.
  function sampleIndices(count, max) {
    const step = Math.max(1, Math.ceil(count / max));
    const indices = [];
    for (let i = step - 1; i < count; i += step) indices.push(i);
    if (count > 0 && indices[indices.length - 1] !== count - 1) indices.push(count - 1);
    return indices;
  }

  const COLOURS = {
    area: '#c9d3dc',
    todo: '#2f6fb0',
    rapid: '#8aa4bd',
    done: '#1f9d55',
    position: '#d33',
  };

  // view: { moves, done (how many moves are finished), position, limits, maxSegments }.
  function drawPreview(canvas, view) {
    const ratio = globalThis.devicePixelRatio || 1;
    const width = canvas.clientWidth || canvas.width;
    const height = canvas.clientHeight || canvas.height;
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);

    const { moves, done, position, limits } = view;
    let minX = 0;
    let minY = 0;
    let maxX = Math.max(1, limits.limitX);
    let maxY = Math.max(1, limits.limitY);
    const widen = (p) => {
      minX = Math.min(minX, p.x);
      minY = Math.min(minY, p.y);
      maxX = Math.max(maxX, p.x);
      maxY = Math.max(maxY, p.y);
    };
    const indices = sampleIndices(moves.length, view.maxSegments || 4000);
    if (moves.length) widen(moves[0].from);
    for (const i of indices) widen(moves[i].to);
    widen(position);

    const margin = 12;
    const scale = Math.min((width - 2 * margin) / (maxX - minX), (height - 2 * margin) / (maxY - minY));
    // Centred in the canvas.
    const left = (width - (maxX - minX) * scale) / 2;
    const bottom = height - (height - (maxY - minY) * scale) / 2;
    const px = (x) => left + (x - minX) * scale;
    const py = (y) => bottom - (y - minY) * scale;

    ctx.strokeStyle = COLOURS.area;
    ctx.lineWidth = 1;
    ctx.setLineDash([]);
    ctx.strokeRect(px(0), py(limits.limitY), limits.limitX * scale, limits.limitY * scale);

    const sampled = indices.length < moves.length;
    let from = moves.length ? moves[0].from : null;
    for (const i of indices) {
      const move = moves[i];
      const isDone = i < done;
      ctx.beginPath();
      ctx.moveTo(px(from.x), py(from.y));
      ctx.lineTo(px(move.to.x), py(move.to.y));
      ctx.setLineDash(move.rapid && !sampled && !isDone ? [4, 4] : []);
      ctx.strokeStyle = isDone ? COLOURS.done : move.rapid ? COLOURS.rapid : COLOURS.todo;
      ctx.lineWidth = isDone ? 3 : 1.5;
      ctx.stroke();
      from = move.to;
    }

    ctx.setLineDash([]);
    ctx.fillStyle = COLOURS.position;
    ctx.beginPath();
    ctx.arc(px(position.x), py(position.y), 5, 0, 2 * Math.PI);
    ctx.fill();
    return { sampled, drawn: indices.length };
  }

  Object.assign(exports, { sampleIndices, drawPreview });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
