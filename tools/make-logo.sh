#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the About box logo and writes it as a baseline JFIF JPEG, 385 x 391, YCbCr 4:2:0,
# 96 dpi, no thumbnail. Needs ImageMagick; the result is committed as ABOUT/logo.jpg.
set -euo pipefail
out=${1:-ABOUT/logo.jpg}
convert -size 385x391 xc:'#E9EEF7' \
  -fill '#C9D3E6' -draw "roundrectangle 20,22 365,371 28,28" \
  -fill '#8A90A6' -draw "polygon 92,60 262,60 318,116 318,346 92,346" \
  -fill white -stroke '#1B1F3B' -strokewidth 6 \
  -draw "polygon 84,50 254,50 310,106 310,336 84,336" \
  -fill '#C8CCD8' -draw "polygon 254,50 254,106 310,106" \
  -stroke none -fill '#2F5DA8' -draw "rectangle 112,126 282,156" \
  -stroke '#C0392B' -strokewidth 11 -fill none \
  -draw "stroke-linecap round stroke-linejoin round polyline 140,190 116,214 140,238" \
  -draw "stroke-linecap round stroke-linejoin round polyline 254,190 278,214 254,238" \
  -draw "stroke-linecap round line 211,184 183,244" \
  -stroke none -fill '#8A90A6' -draw "rectangle 112,262 282,273" \
  -fill '#7FA7E0' -draw "rectangle 132,285 262,296" \
  -fill '#8A90A6' -draw "rectangle 112,308 232,319" \
  ppm:- |
convert ppm:- -strip -sampling-factor 2x2 -density 96 -units PixelsPerInch -quality 92 \
  -interlace none "jpeg:$out"
