"""Says whether the pill's seedling is drawn in colour in a picture of the pill window: the colour
emoji's leaves are green, where a missing glyph's box, or a glyph from a font without colour, is
drawn in the text's own light colour.
  python3 scripts/seedling_colour.py pill.png   (exit 0 when coloured)"""
import re
import subprocess
import sys

picture = sys.argv[1]
# The seedling sits at the left of the pill's card; the timer's digits are to its right.
text = subprocess.run(["convert", picture, "-gravity", "West", "-crop", "45%x100%+0+0", "+repage",
                       "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
pixels = [tuple(int(v) for v in m.groups()) for m in re.finditer(r"\((\d+),(\d+),(\d+)", text)]
green = [(r, g, b) for r, g, b in pixels if g > r + 40 and g > b + 20]
grey = [(r, g, b) for r, g, b in pixels if max(r, g, b) - min(r, g, b) < 16 and max(r, g, b) > 90]
print(f"seedling area: {len(pixels)} pixels, {len(green)} of them green, {len(grey)} light grey")
coloured = len(green) >= 30
print("seedling drawn in colour" if coloured else "FAILED: the seedling is not drawn in colour")
sys.exit(0 if coloured else 1)
