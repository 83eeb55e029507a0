#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
need=()
for pkg in cmake g++ make libgtest-dev libgmock-dev python3-matplotlib python3-pandas python3-numpy \
           python3-distributed python3-pytest parallel libnetcdf-dev netcdf-bin python3-netcdf4 \
           python3-xarray; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
