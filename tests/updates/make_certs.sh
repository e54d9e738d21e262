#!/usr/bin/env bash
# The release tests' own CA (unknown to every build) with two server certificates: one for
# localhost / 127.0.0.1 and one for another host name, signed by the same CA.
set -euo pipefail
dir=${1:?usage: make_certs.sh <folder>}
bash "$(dirname "${BASH_SOURCE[0]}")/../../scripts/dev-ca.sh" "$dir"
cd "$dir"
[[ -f other.pem ]] && exit 0
openssl req -newkey rsa:2048 -nodes -subj "/CN=elsewhere.invalid" -keyout other.key \
  -out other.csr 2>/dev/null
printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:elsewhere.invalid\n' \
  > other.ext
openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
  -extfile other.ext -out other.pem 2>/dev/null
rm -f other.csr other.ext
