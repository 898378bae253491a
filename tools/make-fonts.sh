#!/usr/bin/env bash
# Regenerates the six panel fonts under res/fonts from the Liberation fonts (SIL Open Font
# License; Debian packages fonts-liberation2 and fonts-liberation). Needs a build with FreeType:
#   JOBS=3 scripts/build plain && tools/make-fonts.sh build
set -euo pipefail
cd "$(dirname "$0")/.."
gen=${1:-build}/tools/panel-fntgen
l2=/usr/share/fonts/truetype/liberation2
l1=/usr/share/fonts/truetype/liberation
out=res/fonts
#      file                                   px  cellW cellH base weight face                  output
$gen $l2/LiberationSans-Regular.ttf          11  12    14    11   400   "Panel Sans"          $out/ARIAL8.FNT
$gen $l1/LiberationSansNarrow-Regular.ttf    11  12    14    11   400   "Panel Sans Narrow"   $out/ARIALN8.FNT
$gen $l2/LiberationSans-Bold.ttf             11  12    14    11   700   "Panel Sans"          $out/ARIALB8.FNT
$gen $l2/LiberationSans-Regular.ttf          13  14    16    11   400   "Panel Sans"          $out/ARIAL10.FNT
$gen $l2/LiberationSans-Bold.ttf             13  16    16    11   700   "Panel Sans"          $out/ARIALB10.FNT
$gen $l2/LiberationSans-Regular.ttf          16  18    19    15   400   "Panel Sans"          $out/ARIAL12.FNT
