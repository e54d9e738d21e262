#!/usr/bin/env bash
# Makes a development CA and a server certificate for localhost / 127.0.0.1 (and any further
# host names given), once per folder. Only development builds trust this CA; production builds
# trust the system store alone, which the start-up benchmark replaces by this CA in a private
# mount namespace.
set -euo pipefail
dir=${1:?usage: dev-ca.sh <folder> [host name...]}
shift
names="DNS:localhost,IP:127.0.0.1"
for host in "$@"; do names+=",DNS:$host"; done
mkdir -p "$dir"
cd "$dir"
[[ -f ca.pem && -f server.pem && -f server.key ]] && exit 0

openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Ruvo development CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr \
  2>/dev/null
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$names
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
  -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext
