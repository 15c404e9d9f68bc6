#!/usr/bin/env python3
"""Turns a coloured tmux capture (capture-pane -e -p) into an SVG picture of
the terminal, one rectangle and one character per cell; ImageMagick's
`convert` makes a PNG of it. Usage: ansi_to_svg.py capture.txt out.svg"""
import re
import sys
from xml.sax.saxutils import escape

CW, CH = 10, 20
BASE = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
        (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
        (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def xterm(n):
    if n < 16:
        return BASE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    v = 8 + 10 * (n - 232)
    return (v, v, v)


def parse(text, columns=80, rows=24):
    fg0, bg0 = (229, 229, 229), (0, 0, 0)
    grid = [[(' ', fg0, bg0) for _ in range(columns)] for _ in range(rows)]
    fg, bg = fg0, bg0
    for y, line in enumerate(text.split('\n')[:rows]):
        x = 0
        for token in re.split(r'(\x1b\[[0-9;]*m)', line):
            if token.startswith('\x1b['):
                codes = [int(c) if c else 0 for c in token[2:-1].split(';')]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg = fg0, bg0
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        colour = xterm(codes[i + 2])
                        fg, bg = (colour, bg) if c == 38 else (fg, colour)
                        i += 2
                    elif c in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                        colour = tuple(codes[i + 2:i + 5])
                        fg, bg = (colour, bg) if c == 38 else (fg, colour)
                        i += 4
                    elif 30 <= c <= 37:
                        fg = BASE[c - 30]
                    elif 40 <= c <= 47:
                        bg = BASE[c - 40]
                    elif c == 39:
                        fg = fg0
                    elif c == 49:
                        bg = bg0
                    i += 1
                continue
            for ch in token:
                if x < columns:
                    grid[y][x] = (ch, fg, bg)
                x += 1
    return grid


# Box-drawing characters as the arms they join at the cell's centre (left,
# right, up, down), drawn as lines so that frames show without seams.
BOX = {'─': 'lr', '│': 'ud', '┌': 'rd', '┐': 'ld', '└': 'ru', '┘': 'lu', '├': 'rud', '┤': 'lud',
       '┬': 'lrd', '┴': 'lru', '┼': 'lrud'}


def svg(grid):
    rows, columns = len(grid), len(grid[0])
    out = ['<svg xmlns="http://www.w3.org/2000/svg" shape-rendering="crispEdges" width="%d" height="%d">' % (columns * CW, rows * CH)]
    rgb = lambda c: 'rgb(%d,%d,%d)' % c
    for y, row in enumerate(grid):
        for x, (ch, fg, bg) in enumerate(row):
            # One pixel of overlap, so that no seam shows between cells.
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s" stroke="none"/>' % (x * CW, y * CH, CW + 1, CH + 1, rgb(bg)))
            code = ord(ch)
            if 0x2589 <= code <= 0x258F:  # left eighths
                width = CW * (0x2590 - code) // 8
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s" stroke="none"/>' % (x * CW, y * CH, width, CH, rgb(fg)))
            elif ch in BOX:
                cx, cy = x * CW + CW // 2, y * CH + CH // 2
                arms = {'l': (x * CW, cy, cx + 1 - x * CW, 1), 'r': (cx, cy, CW - CW // 2, 1),
                        'u': (cx, y * CH, 1, cy + 1 - y * CH), 'd': (cx, cy, 1, CH - CH // 2)}
                for arm in BOX[ch]:
                    out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s" stroke="none"/>' % (arms[arm] + (rgb(fg),)))
            elif ch in '\'"':
                # Drawn as strokes: ImageMagick's own renderer drops a text
                # that is a lone quote.
                strokes = [CW // 2] if ch == "'" else [CW // 2 - 2, CW // 2 + 1]
                for dx in strokes:
                    out.append('<rect x="%d" y="%d" width="1" height="5" fill="%s" stroke="none"/>' % (x * CW + dx, y * CH + 3, rgb(fg)))
            elif ch != ' ':
                out.append('<text x="%d" y="%d" font-family="DejaVu Sans Mono" font-size="16" fill="%s" stroke="none">%s</text>'
                           % (x * CW, y * CH + 15, rgb(fg), escape(ch)))
    out.append('</svg>')
    return '\n'.join(out)


if __name__ == '__main__':
    with open(sys.argv[1], encoding='utf-8') as f:
        grid = parse(f.read())
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        f.write(svg(grid))
