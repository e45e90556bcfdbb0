#!/usr/bin/env bash
# Installs the Debian packages a build needs, once. Usage: install-deps.sh [tests]
set -euo pipefail
# zstd packs the stand-in compiler's cache of precompiled headers.
packages=(cmake ninja-build g++ bison flex mingw-w64 mingw-w64-tools libwine-dev wine wine64
          qtbase5-dev qtbase5-dev-tools zstd)
if [ "${1:-}" = tests ]; then
  # clang and its runtime libraries build the fuzzer of the front end (bench/fuzz).
  packages+=(libgtest-dev xvfb xauth clang libclang-rt-14-dev)
  # The header corpus and the real DLL of the end-to-end suite.
  packages+=(libz-mingw-w64-dev libsqlite3-dev liblua5.4-dev libcjson-dev libbz2-dev libpng-dev
             libexpat1-dev libyaml-dev libjansson-dev libzstd-dev liblz4-dev)
  # The wide corpus (tests/corpus/wide-corpus.txt): libraries of every kind.
  packages+=(libairspy-dev libao-dev libarchive-dev libargon2-dev libassuan-mingw-w64-dev libb2-dev libblosc-dev
             libbrotli-dev libcbor-dev libcfitsio-dev libconfig-dev libcurl4-openssl-dev libdeflate-dev libenet-dev
             libexif-dev libfftw3-dev libfido2-dev libflac-dev libftdi1-dev libgc-dev libgcrypt-mingw-w64-dev
             libgdbm-dev libgif-dev libglfw3-dev libglut-dev tcl-dev libgmp-dev libgpg-error-mingw-w64-dev libgpiod-dev
             libgsl-dev libgsm1-dev libhackrf-dev libhamlib-dev libhidapi-dev libhiredis-dev libhpdf-dev
             libid3tag0-dev libidn2-dev libiio-dev libinih-dev libjson-c-dev libksba-mingw-w64-dev liblcms2-dev
             liblmdb-dev liblxi-dev liblzf-dev liblzma-dev liblzo2-dev libmad0-dev libmagic-dev libmariadb-dev
             libmatio-dev libmicrohttpd-dev libminizip-dev libmodbus-dev libmodplug-dev libmosquitto-dev
             libmp3lame-dev libmpg123-dev libmsgpack-dev libmtp-dev libmujs-dev libnanomsg-dev libnfc-dev
             libnghttp2-dev libnng-dev libnpth-mingw-w64-dev libogg-dev libopenjp2-7-dev libopus-dev libpaho-mqtt-dev
             libpcap-dev libplist-dev libpq-dev libprotobuf-c-dev libqrencode-dev librabbitmq-dev
             libreadline-dev librtlsdr-dev libsamplerate0-dev libsane-dev libserialport-dev libsnappy-dev
             libsndfile1-dev libsodium-dev libsoxr-dev libspeex-dev libspng-dev libsrtp2-dev libssh2-1-dev
             libssl-dev libtalloc-dev libtasn1-6-dev libtcc-dev libtiff-dev libtomcrypt-dev libtommath-dev
             libtwolame-dev libusb-1.0-0-dev libuv1-dev libvorbis-dev libwavpack-dev libwebp-dev libxmp-dev
             libxxhash-dev libyajl-dev libyubikey-dev libzip-dev libzmq3-dev nettle-dev portaudio19-dev uuid-dev
             libcairo2-dev libcmark-dev libebur128-dev libgit2-dev libglpk-dev libssh-dev liblo-dev
             libmarkdown2-dev libnetcdf-dev libopenal-dev libproj-dev libshp-dev libsoundio-dev libtidy-dev
             libutf8proc-dev libxlsxwriter-dev libyara-dev libonig-dev libpopt-dev libconfuse-dev libjudy-dev
             libgd-dev libpixman-1-dev libzbar-dev libdmtx-dev libfluidsynth-dev libportmidi-dev librubberband-dev
             libsox-dev libtheora-dev libunbound-dev libgeoip-dev libgphoto2-dev libdc1394-dev libfreenect-dev
             liblapacke-dev libnlopt-dev libcerf-dev libargtable2-dev libiniparser-dev libtre-dev
             libaom-dev libavif-dev libdav1d-dev libde265-dev libhttp-parser-dev libz3-dev libsuitesparse-dev
             libusb-dev libicu-dev libfreetype-dev libfontconfig-dev libjack-jackd2-dev libpulse-dev libvpx-dev
             libopenexr-dev libdjvulibre-dev libmagickwand-6.q16-dev libncurses-dev libffi-dev libxkbcommon-dev
             libp11-kit-dev libcob4-dev libpgm-dev libleveldb-dev librocksdb-dev libpcsclite-dev
             libmspack-dev libzzip-dev libchm-dev libisal-dev libscrypt-dev libsecp256k1-dev libjwt-dev liboath-dev
             libfaad-dev libopusfile-dev libspeexdsp-dev libchromaprint-dev libmysofa-dev libgme-dev libopenmpt-dev
             libturbojpeg0-dev libcaca-dev libtokyocabinet-dev libkyotocabinet-dev freetds-dev libusrsctp-dev
             libpsl-dev libminiupnpc-dev libcsfml-dev libbladerf-dev liblimesuite-dev libairspyhf-dev libjxl-dev
             firebird-dev libcdb-dev libunshield-dev libraw-dev libblas-dev libvulkan-dev libshout-dev libslang2-dev
             libmpfr-dev libmpc-dev libgeos-dev libhunspell-dev libaspell-dev liblpsolve55-dev libqhull-dev
             libfreexl-dev libmxml-dev libcsv-dev libzint-dev libcodec2-dev libbs2b-dev libtermbox-dev libjaylink-dev
             libev-dev libbluray-dev libtagc0-dev libuvc-dev libglew-dev libode-dev libidn-dev libad9361-dev
             libheif-dev libnewt-dev libmcrypt-dev libu2f-host-dev libopencore-amrnb-dev libfreeimage-dev
             libalut-dev librdkafka-dev libespeak-ng-dev libmikmod-dev libdumb1-dev libmpcdec-dev libopusenc-dev
             wcslib-dev libnova-dev libmatheval-dev libmuparser-dev libmpfi-dev libliquid-dev libstrophe-dev
             libtickit-dev libstfl-dev libdbi-dev libltc-dev libkate-dev libshine-dev libircclient-dev
             libunarr-dev libucl-dev libsixel-dev libimagequant-dev libpotrace-dev libsbc-dev libwildmidi-dev
             libcdio-dev libass-dev libcue-dev libdiscid-dev librtaudio-dev librtmidi-dev libqdbm-dev
             libglu1-mesa-dev libsoil-dev libcpuid-dev libykpers-1-dev libcminpack-dev libfann-dev libsvm-dev
             liblinear-dev liberfa-dev libudunits2-dev libmetis-dev libccd-dev libopenctm-dev libvo-amrwbenc-dev
             libsasl2-dev libfribidi-dev unixodbc-dev libnghttp3-dev libwslay-dev librist-dev libchipmunk-dev
             libaec-dev libaudiofile-dev libchealpix-dev comerr-dev libdatrie-dev libdivsufsort-dev libecm-dev
             libgetdns-dev libgraphite2-dev libgsasl-dev libgumbo-dev libharfbuzz-dev libhyphen-dev libiptcdata0-dev
             libjbig-dev liblerc-dev libltdl-dev libmirisdr-dev libngtcp2-dev libosmosdr-dev libstemmer-dev
             libtermkey-dev libthai-dev libudfread-dev libunibilium-dev liburiparser-dev libvoikko-dev libvterm-dev
             libwolfssl-dev libunibreak-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The end-to-end suite runs 32-bit Windows programs under emulation.
if [ "${1:-}" = tests ]; then
  "$(dirname "$0")/../tests/e2e/install-emulation.sh"
fi
