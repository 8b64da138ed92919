// A long CAM-style program of arcs, as a sign-maker's outline has them: the file the panel must
// read and check without freezing the page. Shared by the tests and the benchmark.
'use strict';

// `lines` lines of small S-bends (two half circles each) up and down a strip.
function bigArcFile(lines) {
  const out = ['G21 G90', 'G0 X10 Y10', 'G1 F600'];
  let y = 10;
  while (out.length < lines - 1) {
    out.push(`G2 X12 Y${(y + 1).toFixed(3)} R1.2`);
    out.push(`G3 X10 Y${(y + 2).toFixed(3)} R1.2`);
    y += 2;
    if (y > 80) {
      out.push('G0 X10 Y10');
      y = 10;
    }
  }
  out.push('M30');
  return out.join('\n') + '\n';
}

module.exports = { bigArcFile };
