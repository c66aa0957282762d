# Sourced by the scripts that run the page tooling: puts the Node that install-deps.sh fetched into
# build-node/ first on PATH, when it fetched one (the system's Node is older than the tooling takes).
if [ -x build-node/bin/node ]; then
  PATH="$PWD/build-node/bin:$PATH"
  export PATH
  # Debian's own Node trusts the system's certificates; this one carries its own list, so it is given
  # the system's as well (a network that signs with an authority of its own, for npm).
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
    export NODE_EXTRA_CA_CERTS
  fi
fi
