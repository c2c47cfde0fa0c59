// Two frames of width x height, made once and alternated by the picture-*.html pages, so that
// what they measure is the putting on screen, not the making of the pixels.
function frames(w, h) {
  const a = new ImageData(w, h), b = new ImageData(w, h);
  for (let i = 0; i < a.data.length; i += 4) { a.data[i] = (i >> 6) & 255; a.data[i + 1] = 90; a.data[i + 3] = 255; b.data[i] = 255 - ((i >> 6) & 255); b.data[i + 2] = 90; b.data[i + 3] = 255; }
  return [a, b];
}
