#!/bin/sh
# The md5 of rondelay-render's output for many option sets over the given modules, one line
# each, so that two builds can be compared byte for byte: run it with each and diff the lists.
# Usage: bench/scripts/render_md5s.sh RENDER SECONDS MODULE...
render=$1
seconds=$2
shift 2
for module in "$@"; do
    while read -r options; do
        # shellcheck disable=SC2086
        sum=$("$render" --quiet --max-seconds "$seconds" $options "$module" - 2>/dev/null | md5sum | cut -c1-32)
        echo "$sum $(basename "$module") $options"
    done <<'LIST'
--rate 44100
--rate 22050
--rate 8000
--rate 11025
--rate 32000
--rate 48000
--rate 96000
--quality 50
--quality 5
--quality 33
--quality 77
--quality 50 --rate 22050
--quality 25 --rate 96000
--rate 8000 --quality 50
--interpolation linear
--interpolation cubic --rate 22050
--interpolation sinc --quality 50
--interpolation linear --rate 8000
--accurate
--accurate --rate 22050 --quality 60
--echo-volume 60 --echo-delay 40
--echo-volume 30 --echo-delay 90 --rate 22050
--phase headphones
--phase speakers --quality 50
--nonlinear
--nonlinear --rate 22050
--nonlinear --quality 50
--swap --pan LMRS-LRM
--pan MMSS--LR --rate 22050
--pan SSSSSSSS --quality 50
--separation 40
--separation 0 --quality 50
--bits 8
--bits 8 --channels 1 --rate 22050
--channels 1 --quality 50
--volume 150
--volume 180 --quality 50
--speed 60
--speed 140 --rate 22050
--tempo 70 --quality 90
--ntsc --rate 48000
--start 10 --rate 22050
--mute-samples 1,4 --quality 50
--treble 90 --bass 30 --rate 22050
LIST
done
