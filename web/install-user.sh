#!/bin/sh
# Installs the built hy-server for this user as ~/.local/bin/hy-server.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
install -D -m 0755 "$here/build/bin/hy-server" "$HOME/.local/bin/hy-server"
