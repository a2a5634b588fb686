#pragma once

// Where the graph page puts the centre line of its column of graph blocks on the
// canvas, for a canvas `canvas_width` pixels wide and a column that asks for
// `column_width` pixels: max(⌊(W − w) / 2⌋ + 92, 0), the halving rounded toward
// minus infinity. A column 184 pixels wide is centred; a wider one sits left of
// the centre, a narrower one right of it.
int column_x(int canvas_width, int column_width);
