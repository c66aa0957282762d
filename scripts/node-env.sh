# Sourced by the scripts that run the page tooling: puts the Node that install-deps.sh fetched into
# build-node/ first on PATH, when it fetched one (the system's Node is older than the tooling takes).
if [ -x build-node/bin/node ]; then
  PATH="$PWD/build-node/bin:$PATH"
  export PATH
fi
