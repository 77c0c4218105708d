#!/usr/bin/env bash
# SignTest.sh: packaging/sign --check, the proof before a build that the key signs, as a
# release engineer's signing host meets it, without building anything. Offline: a
# certificate that names a revocation list's address signs without fetching it, and a list
# given as a file that revokes the signer stops it. A token (SoftHSM2 behind
# tests/TokenShim.c) whose module hangs at initialising, at the login or at the signature is
# given up at the bound it gives timeout, saying which step hung (a timeout that gives up as the
# token starts to hang stands in for the wait, and one real hang is given up at 15 s), also one
# that ignores TERM; its state is read by pkcs11-tool; a bound
# out of its range is refused; one whose user PIN is locked, on its final try or low is refused
# with no login at all; a good one is logged into once, and signs a file
# apart (--detached) to the bytes the key in a file gives. A time-stamp authority under a root
# of its own stamps when that root is given, and is refused when only the signer's is; its
# chain is checked against a revocation list of its own, apart from the signer's; a service that fails twice is asked a third time, after pauses of 2 and 4 s.
# Usage: SignTest.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sign=$(dirname "$here")/packaging/sign
source "$here/release-keys.bash"
work=$(mktemp -d)
tsa='' listener=''
trap '[ -z "$tsa" ] || kill $tsa; [ -z "$listener" ] || kill $listener; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
keys=$work/keys
make_release_keys "$keys" >/dev/null
unset TARVIK_SIGN_TIMESTAMP_URL TARVIK_SIGN_TIMESTAMP_CA TARVIK_SIGN_TIMESTAMP_TIMEOUT \
  TARVIK_SIGN_PKCS11_MODULE TARVIK_SIGN_PKCS11_KEY TARVIK_SIGN_CERT TARVIK_SIGN_PIN_FILE \
  TARVIK_SIGN_PKCS12 TARVIK_SIGN_PASSWORD_FILE TARVIK_SIGN_CRL TARVIK_SIGN_TOKEN_TIMEOUT \
  TARVIK_SIGN_TIMESTAMP_CRL
file=("TARVIK_SIGN_PKCS12=$keys/signer.p12" "TARVIK_SIGN_PASSWORD_FILE=$keys/password")

# Runs packaging/sign --check with env's OPTIONs and NAME=VALUEs, within a bound that only a
# wait without one reaches; its status in $status, what it said in $said.
check() {
  status=0
  said=$(timeout 120 env "$@" "$sign" --check 2>&1) || status=$?
  [ "$status" != 124 ] || fail "packaging/sign --check $* was still at work after 120 s"
}
passes() { check "$@"; [ "$status" = 0 ] || fail "refused ($*): $said"; }
# The check must fail, saying `expected`, with the further OPTIONs and NAME=VALUEs.
# Usage: refuses EXPECTED [OPTION | NAME=VALUE]...
refuses() {
  local expected=$1
  shift
  check "$@"
  [ "$status" != 0 ] && [ "$said" = "sign: $expected" ] || fail "with $*: status $status, '$said'"
}

echo "== a revocation list's address in the certificate is never asked; a list given as a file is used"
# A listener that counts who connects and never answers, as a server out of reach.
python3 -c '
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0]); open(sys.argv[1], "a").write("connected\n")
' "$work/connections" >"$work/listener.port" & listener=$!
for _ in $(seq 100); do [ -s "$work/listener.port" ] && break; sleep 0.1; done
(cd "$keys" && issue_certificate cdp codeSigning 36500 ca \
  "crlDistributionPoints=URI:http://127.0.0.1:$(cat "$work/listener.port")/ca.crl")
cdp=("TARVIK_SIGN_PKCS12=$keys/cdp.p12" "TARVIK_SIGN_PASSWORD_FILE=$keys/password")
passes "${cdp[@]}"
[ ! -e "$work/connections" ] || fail "the revocation list's address was asked $(wc -l <"$work/connections") times"
(
  cd "$keys"
  printf '[ca]\ndefault_ca = test\n[test]\ndatabase = index.txt\ncrlnumber = crlnumber\ndefault_md = sha256\ndefault_crl_days = 36500\n' >ca.cnf
  : >index.txt && echo 01 >crlnumber
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -out none-revoked.crl 2>/dev/null
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -revoke cdp.pem 2>/dev/null
  openssl ca -config ca.cnf -keyfile ca.key -cert ca.pem -gencrl -out cdp-revoked.crl 2>/dev/null
)
passes "${cdp[@]}" "TARVIK_SIGN_CRL=$keys/none-revoked.crl"
check "${cdp[@]}" "TARVIK_SIGN_CRL=$keys/cdp-revoked.crl"
[ "$status" != 0 ] && [[ $said == *"certificate revoked"* ]] || fail "a revoked signer: status $status, '$said'"
[ ! -e "$work/connections" ] || fail "the revocation list's address was asked"

echo "== a token whose module hangs is given up at the bound, the step named; its PIN's state is read before any login"
gcc -shared -fPIC -I/usr/include/p11-kit-1 "$here/TokenShim.c" -o "$work/shim.so" -ldl
export SOFTHSM2_CONF=$keys/softhsm2.conf TOKEN_LOGINS=$work/logins TOKEN_HANGING=$work/hanging
token=("TARVIK_SIGN_PKCS11_MODULE=$work/shim.so"
  "TARVIK_SIGN_PKCS11_KEY=pkcs11:token=tarvik;object=signer;type=private"
  "TARVIK_SIGN_CERT=$keys/chain.pem" "TARVIK_SIGN_PIN_FILE=$keys/pin")
logins() { [ -e "$work/logins" ] && wc -l <"$work/logins" || echo 0; }
# A timeout that notes the bound it is given, and gives up at once, as at the bound, once the
# token notes that it hangs; until then it waits: no row's verdict depends on how fast the
# machine is.
mkdir "$work/bounded"
cat >"$work/bounded/timeout" <<'FAKE'
#!/usr/bin/env bash
while [ "${1#-}" != "$1" ]; do [ "$1" = -k ] && shift; shift; done
echo "$1" >>"$TOKEN_HANGING.bounds"
"${@:2}" &
while kill -0 $! 2>/dev/null; do
  [ ! -e "$TOKEN_HANGING" ] || { kill -KILL $!; wait $!; exit 124; }
  sleep 0.05
done
wait $!
FAKE
chmod +x "$work/bounded/timeout"
bounded=(TARVIK_SIGN_TOKEN_TIMEOUT=2 "PATH=$work/bounded:$PATH")
while read -r shim expected; do
  rm -f "$work/logins" "$work/hanging" "$work/hanging.bounds"
  refuses "$expected" "${token[@]}" "${bounded[@]}" "TOKEN_SHIM=$shim"
  [ -z "$(pgrep -f "$work/shim.so" || true)" ] || fail "with $shim, left at work: $(pgrep -af "$work/shim.so")"
  case $shim in
    hang-*) [ "$(sort -u "$work/hanging.bounds")" = 2 ] || fail "with $shim, bounds given: $(cat "$work/hanging.bounds")" ;;
    *) [ "$(logins)" = 0 ] || fail "with $shim, $(logins) logins" ;;
  esac
done <<EOF_ROWS
hang-initialize the token's module $work/shim.so did not answer within 2 s while its state was read
hang-login the token's module $work/shim.so did not answer within 2 s while check-before-build.ps1 was signed (its login or its signature)
hang-sign the token's module $work/shim.so did not answer within 2 s while check-before-build.ps1 was signed (its login or its signature)
locked the token's user PIN is locked: unlock it with the security officer's PIN; no PIN was presented
final-try the token's user PIN is on its final try, which one wrong PIN would lock: log in once by hand; no PIN was presented
count-low a wrong PIN was presented to the token since its last login: log in once by hand; no PIN was presented
EOF_ROWS
# A real hang, under the real timeout, with a bound a busy machine meets: given up at it.
rm -f "$work/hanging"
started=$SECONDS
refuses "the token's module $work/shim.so did not answer within 15 s while check-before-build.ps1 was signed (its login or its signature)" \
  "${token[@]}" TARVIK_SIGN_TOKEN_TIMEOUT=15 TOKEN_SHIM=hang-sign
took=$((SECONDS - started))
[ "$took" -ge 15 ] && [ "$took" -lt 45 ] || fail "a token that hangs, bound at 15 s, was given up after $took s"
[ -z "$(pgrep -f "$work/shim.so" || true)" ] || fail "the real hang left at work: $(pgrep -af "$work/shim.so")"
# A module that ignores TERM as it hangs is killed 5 s after its bound, and named as a hang.
refuses "the token's module $work/shim.so did not answer within 2 s while its state was read" \
  "${token[@]}" TARVIK_SIGN_TOKEN_TIMEOUT=2 TOKEN_SHIM=hang-initialize TOKEN_IGNORES_TERM=1
[ -z "$(pgrep -f "$work/shim.so" || true)" ] || fail "the module that ignores TERM left at work: $(pgrep -af "$work/shim.so")"
for bound in 0 601 1.5; do
  refuses "TARVIK_SIGN_TOKEN_TIMEOUT is $bound: give whole seconds, 1 to 600" "${token[@]}" \
    TARVIK_SIGN_TOKEN_TIMEOUT=$bound
done
refuses "TARVIK_SIGN_PKCS11_KEY names no token (pkcs11:token=...;object=...): pkcs11:object=signer" \
  "${token[@]}" "TARVIK_SIGN_PKCS11_KEY=pkcs11:object=signer"
refuses "the token's state cannot be read: $work/shim.so has no token labelled other" \
  "${token[@]}" "TARVIK_SIGN_PKCS11_KEY=pkcs11:token=other;object=signer"
rm -f "$work/logins"
passes "${token[@]}"
[ "$(logins)" = 1 ] || fail "a good token was logged into $(logins) times"

echo "== a file signed apart, on the token with one login and with the key in a file, to the same bytes"
printf '{"statement": 1}\n' >"$work/on-token.json"
cp "$work/on-token.json" "$work/in-file.json"
rm -f "$work/logins"
env "${token[@]}" TARVIK_SIGN_TOKEN_TIMEOUT=60 "$sign" --detached "$work/on-token.json" ||
  fail "the token did not sign a file apart"
[ "$(logins)" = 1 ] || fail "signing a file apart logged into the token $(logins) times"
env "${file[@]}" "$sign" --detached "$work/in-file.json" || fail "the key in a file did not sign apart"
cmp -s "$work/on-token.json.p7s" "$work/in-file.json.p7s" || fail "the two signatures made apart differ"
for root in ca:0 foreign-ca:4; do
  status=0
  openssl cms -verify -binary -inform DER -in "$work/on-token.json.p7s" -content "$work/on-token.json" \
    -CAfile "$keys/${root%:*}.pem" -purpose any -out /dev/null 2>/dev/null || status=$?
  [ "$status" = "${root#*:}" ] || fail "the signature made apart, against ${root%:*}.pem: status $status"
done

echo "== a time-stamp authority under a root of its own: stamps against that root, refused against the signer's alone"
# A sleep that notes its pause and returns at once: the pauses between tries, without waiting.
mkdir "$work/fake"
printf '#!/bin/sh\necho "$1" >>"%s/pauses"\n' "$work" >"$work/fake/sleep"
chmod +x "$work/fake/sleep"
served() { tr '\n' ' ' <"$work/tsa.served" | sed 's/ $//'; }
start_tsa() {
  [ -z "$tsa" ] || { kill "$tsa"; wait "$tsa" 2>/dev/null || true; }
  : >"$work/tsa.port" && : >"$work/tsa.served" && rm -f "$work/pauses"
  python3 "$here/TimestampService.py" "$keys/tsa.cnf" "$work/tsa.served" "$@" >"$work/tsa.port" & tsa=$!
  for _ in $(seq 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
  stamped=("${file[@]}" "TARVIK_SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/tsa.port")")
}
start_tsa stamp
passes "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem"
check "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_CA=$keys/ca.pem"
[ "$status" != 0 ] && [[ $said == *"carries no time stamp that verifies against $keys/ca.pem"* ]] ||
  fail "a stamp checked against the signer's root alone: status $status, '$said'"
# The stamp's chain checked against its own revocation list, the signer's against his.
(
  cd "$keys"
  sed 's/^database = .*/database = tsa-index.txt/; s/^crlnumber = .*/crlnumber = tsa-crlnumber/' ca.cnf >tsa-ca.cnf
  : >tsa-index.txt && echo 01 >tsa-crlnumber
  openssl ca -config tsa-ca.cnf -keyfile tsa-root.key -cert tsa-root.pem -gencrl -out tsa-none-revoked.crl 2>/dev/null
)
passes "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem" "TARVIK_SIGN_CRL=$keys/none-revoked.crl" \
  "TARVIK_SIGN_TIMESTAMP_CRL=$keys/tsa-none-revoked.crl"
start_tsa down garbage stamp
passes "${stamped[@]}" "TARVIK_SIGN_TIMESTAMP_CA=$keys/tsa-root.pem" PATH="$work/fake:$PATH"
[ "$(served)" = "down garbage stamp" ] && [ "$(tr '\n' ' ' <"$work/pauses")" = "2 4 " ] ||
  fail "a service that failed twice was asked: $(served), with pauses: $(cat "$work/pauses" 2>/dev/null)"
echo PASS
