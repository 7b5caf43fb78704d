# A virtual display of its own, for the scripts that open windows. Sourced by them.
# `abre_tela` starts Xvfb on a display number that Xvfb itself picks as free (-displayfd), and
# waits until the display answers; the display's name is left in `tela` and Xvfb's process in
# `xvfb`. It fails, saying why, when Xvfb ends or never answers.
tela=
xvfb=
abre_tela() {
  local numero
  numero=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numero" >/dev/null 2>&1 &
  xvfb=$!
  # Xvfb writes the number once it listens on it.
  for _ in $(seq 100); do
    [ -s "$numero" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  tela=":$(tr -d '\n' <"$numero")"
  rm -f "$numero"
  if [ "$tela" = ":" ]; then
    echo "Xvfb did not start" >&2
    kill "$xvfb" 2>/dev/null
    return 1
  fi
  for _ in $(seq 100); do
    DISPLAY=$tela xwininfo -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $tela does not answer" >&2
  kill "$xvfb" 2>/dev/null
  return 1
}
