#!/bin/sh
# The pill's window on $DISPLAY as "x y width height": the program's narrow window, the dashboard
# being the wide one. Prints nothing while the pill is not shown.
for w in $(xdotool search --onlyvisible --name '^Fernstroll$' 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$WIDTH" -lt 600 ] && echo "$X $Y $WIDTH $HEIGHT"
done | tail -n 1
