#!/usr/bin/env bash
# Installs what building and testing Tarnik needs on a Debian machine. Idempotent: packages
# already present are skipped, so a second run costs only the dpkg query.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-test}   # run: build and start the program; test: also the test tools; fuzz: also clang's libFuzzer

run_pkgs=(
  build-essential cmake pkg-config
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev libcpp-httplib-dev libasio-dev
  libsodium-dev libbrotli-dev libfmt-dev libssl-dev libicu-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libnotify-dev
  cups-client chromium
  # `make run` where there is no display starts the window in a virtual one.
  xvfb xauth
  # A till in Turkey runs a Turkish desktop; the tests run the native side in its locale.
  locales
)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format-14 clang-tidy-14
  sqlite3 socat python3-pyftpdlib python3-dbus python3-gi dbus-daemon cups x11-utils xdotool imagemagick poppler-utils
)
# Only `make fuzz` needs these; CI does not run the fuzzers.
fuzz_pkgs=(clang-14 libclang-rt-14-dev)
pkgs=("${run_pkgs[@]}")
# The machine image ships its own Node.js and npm; Debian's would conflict with them.
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")
[ "$mode" = fuzz ] && pkgs+=("${fuzz_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The shop's own locale, which the native tests and the window's smoke test run under.
if ! locale -a 2>/dev/null | grep -qx 'tr_TR.utf8'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  # localedef exits non-zero on a mere warning; what counts is whether the locale is there.
  $sudo_cmd localedef -i tr_TR -f UTF-8 tr_TR.UTF-8 || true
  locale -a 2>/dev/null | grep -qx 'tr_TR.utf8' || { echo "install-deps: tr_TR.UTF-8 could not be generated" >&2; exit 1; }
fi

# Front-end packages, pinned by package-lock.json. npm leaves out an optional package that it
# could not fetch or match to the machine without failing, and the build tool's native part is
# one: the install counts only once that part loads, and is tried again otherwise.
binding_loads() { (cd frontend && node --input-type=module -e "await import('rolldown')" >/dev/null 2>&1); }
if [ -f frontend/package-lock.json ]; then
  stamp=frontend/node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ frontend/package-lock.json -nt "$stamp" ] || ! binding_loads; then
    for attempt in 1 2 3; do
      (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
      binding_loads && break
      echo "install-deps: the front end's build tool has no native part after install $attempt of 3" >&2
      [ "$attempt" = 3 ] && exit 1
    done
    touch "$stamp"
  fi
fi
