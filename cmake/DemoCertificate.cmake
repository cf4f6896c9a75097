# The local demo service's TLS identity: a self-signed certificate for
# localhost (SAN DNS:localhost, IP:127.0.0.1) with an RSA key, created once
# per build folder with the openssl tool. The private key never leaves the
# build folder.
#
# Sets, for the client's default pins (read by kivo_generate_config_header)
# and for the service:
#   KIVO_DEMO_CERT_FILE, KIVO_DEMO_KEY_FILE    paths of the PEM files
#   KIVO_DEMO_CERT_SHA256, KIVO_DEMO_SPKI_SHA256   lower-case hex digests
#   KIVO_DEFAULT_CERT_PINS, KIVO_DEFAULT_SPKI_PINS

find_program(KIVO_OPENSSL_EXECUTABLE openssl REQUIRED)

set(KIVO_DEMO_TLS_DIR "${CMAKE_BINARY_DIR}/demo-tls")
set(KIVO_DEMO_CERT_FILE "${KIVO_DEMO_TLS_DIR}/localhost-cert.pem")
set(KIVO_DEMO_KEY_FILE "${KIVO_DEMO_TLS_DIR}/localhost-key.pem")

if(NOT EXISTS "${KIVO_DEMO_CERT_FILE}" OR NOT EXISTS "${KIVO_DEMO_KEY_FILE}")
  file(MAKE_DIRECTORY "${KIVO_DEMO_TLS_DIR}")
  file(CHMOD "${KIVO_DEMO_TLS_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(
    COMMAND "${KIVO_OPENSSL_EXECUTABLE}" req -x509 -newkey rsa:2048 -nodes -sha256
            -days 3650 -subj "/CN=localhost/O=Kivo demo service"
            -addext "subjectAltName=DNS:localhost,IP:127.0.0.1"
            -addext "basicConstraints=critical,CA:FALSE"
            -addext "keyUsage=critical,digitalSignature,keyEncipherment"
            -addext "extendedKeyUsage=serverAuth"
            -keyout "${KIVO_DEMO_KEY_FILE}" -out "${KIVO_DEMO_CERT_FILE}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    file(REMOVE "${KIVO_DEMO_CERT_FILE}" "${KIVO_DEMO_KEY_FILE}")
    message(FATAL_ERROR "Could not create the demo service certificate: ${error}")
  endif()
  file(CHMOD "${KIVO_DEMO_KEY_FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()

# SHA-256 (lower-case hex) of the DER output of an openssl pipeline; the last
# command writes DER to standard output.
function(kivo_der_sha256 out)
  set(der "${KIVO_DEMO_TLS_DIR}/digest-input.der")
  execute_process(${ARGN} OUTPUT_FILE "${der}" RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Could not read the demo service certificate: ${error}")
  endif()
  file(SHA256 "${der}" digest)
  file(REMOVE "${der}")
  set(${out} "${digest}" PARENT_SCOPE)
endfunction()

kivo_der_sha256(KIVO_DEMO_CERT_SHA256
  COMMAND "${KIVO_OPENSSL_EXECUTABLE}" x509 -in "${KIVO_DEMO_CERT_FILE}" -outform DER)
# The certificate's SubjectPublicKeyInfo, encoded again in DER.
kivo_der_sha256(KIVO_DEMO_SPKI_SHA256
  COMMAND "${KIVO_OPENSSL_EXECUTABLE}" x509 -in "${KIVO_DEMO_CERT_FILE}" -noout -pubkey
  COMMAND "${KIVO_OPENSSL_EXECUTABLE}" pkey -pubin -outform DER)

set(KIVO_DEFAULT_CERT_PINS "${KIVO_DEMO_CERT_SHA256}")
set(KIVO_DEFAULT_SPKI_PINS "${KIVO_DEMO_SPKI_SHA256}")
