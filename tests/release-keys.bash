# release-keys.bash: throwaway keys for the release tests, sourced by them.

# Valid long before any commit: an untimestamped signature carries the commit's time.
past=(faketime -f '@2020-01-01 00:00:00')

# Issues, in the current folder, the certificate NAME.pem with its key NAME.key and both in
# NAME.p12 (password "throwaway", in the file password), for the extended key usage EKU, valid
# DAYS from 2020, by the authority ISSUER (ca unless given), with the further extensions of
# the lines EXTRA. Usage: issue_certificate NAME EKU DAYS [ISSUER [EXTRA]]
issue_certificate() {
  local issuer=${4:-ca}
  "${past[@]}" openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=Tarvik test $1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n%s\n' \
    "$2" "${5:-}" >"$1.ext"
  "${past[@]}" openssl x509 -req -in "$1.csr" -CA "$issuer.pem" -CAkey "$issuer.key" \
    -CAcreateserial -days "$3" -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile "$issuer.pem" \
    -passout file:password -out "$1.p12"
}

# Makes in DIR: a CA (ca.pem) and the code-signing certificates it issues, signer (also on a
# SoftHSM2 token, "tarvik", PIN in pin, a wrong one in wrong-pin, its configuration in
# softhsm2.conf) and other, each with its chain (signer.p12, chain.pem ...); foreign, which
# another company's CA (foreign-ca.pem) issues; expired, and
# server and ocsp, which are not for code signing; a time-stamp authority under a root of its
# own (tsa-root.pem), and a rogue one no root issues, as the sections of tsa.cnf.
# Usage: make_release_keys DIR
make_release_keys() {
  local keys=$1
  mkdir "$keys"
  (
    cd "$keys" || exit
    "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem \
      -days 36500 -subj '/CN=Tarvik test CA' 2>/dev/null
    printf 'throwaway' >password
    issue_certificate signer codeSigning 36500
    issue_certificate other codeSigning 36500
    issue_certificate expired codeSigning 30
    issue_certificate server serverAuth 36500
    issue_certificate ocsp OCSPSigning 36500
    # The time-stamp authority under a root of its own, as public services are.
    "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa-root.key -out tsa-root.pem \
      -days 36500 -subj '/CN=Tarvik test time-stamp root' 2>/dev/null
    issue_certificate tsa timeStamping 36500 tsa-root
    # Another company's CA and its code-signing certificate, which no root given issues.
    "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout foreign-ca.key \
      -out foreign-ca.pem -days 36500 -subj '/CN=Another company CA' 2>/dev/null
    issue_certificate foreign codeSigning 36500 foreign-ca
    cat signer.pem ca.pem >chain.pem
    cat other.pem ca.pem >other-chain.pem
    cat expired.pem ca.pem >expired-chain.pem
    # An authority no root given issues: the service's section "rogue".
    "${past[@]}" openssl req -x509 -newkey rsa:2048 -nodes -keyout rogue.key -out rogue.pem \
      -days 36500 -subj '/CN=Rogue time-stamp authority' \
      -addext 'extendedKeyUsage=critical,timeStamping' 2>/dev/null
    echo 01 >tsa.serial
    for section in here:tsa rogue:rogue; do
      printf '[%s]\nserial = %s/tsa.serial\nsigner_cert = %s/%s.pem\nsigner_key = %s/%s.key\ncerts = %s/tsa-root.pem\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n' \
        "${section%:*}" "$PWD" "$PWD" "${section#*:}" "$PWD" "${section#*:}" "$PWD"
    done >tsa.cnf
    sed -i '1i [tsa]\ndefault_tsa = here' tsa.cnf
    # The signer's key on a token, as a public CA issues it.
    mkdir tokens
    printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\n' "$PWD" >softhsm2.conf
    export SOFTHSM2_CONF=$PWD/softhsm2.conf
    softhsm2-util --init-token --free --label tarvik --pin 1234 --so-pin 4321 >/dev/null
    openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.pk8
    softhsm2-util --import signer.pk8 --token tarvik --label signer --id 01 --pin 1234 >/dev/null
    printf 1234 >pin
    printf 9999 >wrong-pin
  )
  chmod -R a+rX "$keys"
}
