# A virtual display of its own, for the scripts that open windows. Sourced by them.
# `abre_tela FIRST LAST` starts Xvfb on the first free display number from FIRST to LAST and waits
# until it answers; the display's name is left in `tela` and Xvfb's process in `xvfb`.
tela=
xvfb=
abre_tela() {
  local n
  for n in $(seq "$1" "$2"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then tela=":$n"; break; fi
  done
  [ -n "$tela" ] || { echo "no free display number"; return 1; }
  Xvfb "$tela" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    DISPLAY=$tela xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
  done
}
