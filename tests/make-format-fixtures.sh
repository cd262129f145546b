#!/usr/bin/env bash
# make-format-fixtures.sh OUT PICTURE_A PICTURE_B MAKE_ICC: the HEIC, AVIF and TIFF
# fixtures of the tests, made by the Debian encoders from the program's own pictures,
# with the decodes of the lossy ones by the Debian decoders beside them.
set -euo pipefail
out=$1 a=$2 b=$3 make_icc=$4
mkdir -p "$out"
cd "$out"
q=(-quiet)
"$make_icc" wide.icc

# Small sources: 48 x 32 colour, 16-bit, grey, palette, graded transparency; 128 x 128
# for a 2 x 2 grid.
convert "$a" -resize 48x32! -strip PNG24:s.png
convert "$a" -resize 48x32! -strip -depth 16 -blur 0x0.6 PNG48:s16.png
convert s.png -colorspace Gray -type Grayscale PNG8:sgrey.png
convert s16.png -colorspace Gray -type Grayscale -depth 16 sgrey16.png
convert s.png -colors 16 -type Palette PNG8:spal.png
convert s.png \( -size 48x32 gradient:white-black \) -alpha off -compose CopyOpacity -composite PNG32:salpha.png
convert "$a" -resize 128x128! -strip PNG24:grid.png

# TIFF: a table of kinds.
convert s.png "${q[@]}" -compress None rgb-none.tif
convert s.png -compress LZW rgb-lzw.tif
convert s.png -compress Zip rgb-zip.tif
convert s.png -compress RLE rgb-packbits.tif
convert s.png -compress JPEG -quality 95 rgb-jpeg.tif
convert s16.png -compress LZW rgb16.tif
convert sgrey.png -compress LZW grey.tif
convert sgrey16.png -compress Zip grey16.tif
convert spal.png -type Palette -compress LZW palette.tif
convert salpha.png -compress LZW rgba-unassociated.tif
convert salpha.png -define tiff:alpha=associated -compress LZW rgba-associated.tif
tiffcp -c lzw -t -w 16 -l 16 rgb-lzw.tif tiled.tif
tiffcp -c zip -r 5 rgb-lzw.tif strips5.tif
tiffcp -c jpeg:90 rgb-lzw.tif ycbcr-jpeg.tif
# ImageMagick's decodes of the lossy ones (through libjpeg's own colour conversion).
for f in rgb-jpeg ycbcr-jpeg; do convert $f.tif PNG24:$f.tif.png; done
convert s.png -profile wide.icc -compress LZW icc.tif
convert s.png -colorspace CMYK -compress LZW cmyk.tif
convert s.png -colorspace Lab -compress LZW lab.tif
# The eight orientations, each stored so that turning it upright gives s.png.
turn=("" "" -flop "-rotate 180" -flip -transpose "-rotate -90" -transverse "-rotate 90")
for o in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  convert s.png ${turn[$o]} -compress LZW orient-$o.tif
  tiffset -s 274 $o orient-$o.tif
done

# HEIC and AVIF, with what the Debian decoders make of the lossy ones.
avifenc -l s.png lossless.avif >/dev/null
avifenc -l salpha.png alpha.avif >/dev/null
avifenc -l -g 2x2 grid.png grid.avif >/dev/null
avifenc -l --irot 1 s.png irot.avif >/dev/null
avifenc -l --imir 0 s.png imir0.avif >/dev/null
avifenc -l --imir 1 s.png imir1.avif >/dev/null
avifenc -l --icc wide.icc s.png icc.avif >/dev/null
avifenc -d 10 s16.png ten.avif >/dev/null
avifenc -d 12 s16.png twelve.avif >/dev/null
avifenc --cicp 9/16/9 s.png pq.avif >/dev/null
avifenc --cicp 1/13/6 s.png srgb.avif >/dev/null
heif-enc -q 90 s.png -o lossy.heic >/dev/null
heif-enc -q 90 salpha.png -o alpha.heic >/dev/null
heif-enc -q 90 -b 10 s16.png -o ten.heic >/dev/null
for f in lossy.heic alpha.heic ten.heic ten.avif twelve.avif; do
  heif-convert "$f" "$f.png" >/dev/null
done

# Window pairs at the program's own size.
convert "$a" -strip PNG24:pa.png
convert "$b" -strip PNG24:pb.png
for p in pa pb; do
  heif-enc -q 90 $p.png -o $p.heic >/dev/null
  heif-convert $p.heic $p.heic.png >/dev/null
  avifenc -l $p.png $p.avif >/dev/null
  avifdec $p.avif $p.avif.png >/dev/null
  convert $p.png -compress LZW $p.tif
done
