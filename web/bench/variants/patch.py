# One-off: the changes make-variants.sh makes to its copies of the site.
import sys
out = sys.argv[1]
NEW_PICTURE = "let placed = '';\n// The canvas holds the machine's own pixels; the page scales it to the 4:3 area (nearest).\nfunction layout() {\n  const ratio = window.devicePixelRatio || 1;\n  const areaWidth = Math.floor(innerWidth * ratio), areaHeight = Math.floor(innerHeight * ratio);\n  const placement = [areaWidth, areaHeight, source.width, source.height].join();\n  if (placement === placed) return false;\n  placed = placement;\n  let width = areaWidth, height = Math.floor(areaWidth * 3 / 4);\n  if (height > areaHeight) { height = areaHeight; width = Math.floor(areaHeight * 4 / 3); }\n  Object.assign(screen.style, {\n    width: `${width / ratio}px`, height: `${height / ratio}px`,\n    left: `${Math.floor((areaWidth - width) / 2) / ratio}px`, top: `${Math.floor((areaHeight - height) / 2) / ratio}px`,\n  });\n  return true;\n}\n\nfunction draw({ always = true } = {}) {\n  drawPending = false;\n  if (!booted) return;\n  if (!always && !machine.exports.demo_picture_changed()) return;\n  const { width, height, rgba } = machine.picture();\n  if (screen.width !== width || screen.height !== height) {\n    screen.width = width;\n    screen.height = height;\n  }\n  screenContext.putImageData(new ImageData(rgba, width, height), 0, 0);\n  demo.frameNumber = machine.exports.demo_frame_number();\n  demo.pictureSize = [width, height];\n  ++demo.framesDrawn;\n  layout();\n}\n\n"

def patch(name, file, old, new):
    path = f"{out}/{name}/{file}"
    text = open(path).read()
    assert old in text, (name, old[:40])
    open(path, "w").write(text.replace(old, new))

path = f"{out}/css320/demo.js"
text = open(path).read()
start, end = text.index("const enlarged = document.createElement"), text.index("function scheduleDraw()")
open(path, "w").write(text[:start] + NEW_PICTURE + text[end:])
patch("css320", "page.css", "image-rendering: auto;", "image-rendering: pixelated;")
patch("nodesync", "demo.js", "alpha: false, desynchronized: true", "alpha: false")
for name in ("nodraw", "nothing"):
    patch(name, "demo.js", "function draw({ always = true } = {}) {\n", "function draw({ always = true } = {}) {\n  if (demo.state === 'running') return;\n")
for name in ("nosound", "nothing"):
    patch(name, "demo.js", "function playSound(samples, heardAtMs) {\n  if (!audio) return;",
          "function playSound(samples, heardAtMs) {\n  return;")
# The page as it was before its frames were drawn in the machine's wake-up; and asking for the
# 'playback' latency (larger device buffers).
patch("raf", "demo.js", "machine.exports.demo_picture_changed()) draw();", "machine.exports.demo_picture_changed()) scheduleDraw();")
patch("playback", "demo.js", "latencyHint: 'interactive'", "latencyHint: 'playback'")
