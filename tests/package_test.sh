#!/usr/bin/env bash
# Checks a built .deb: every installed file is in it, the Qt runtime, libsigrok and ALSA's
# library are among its dependencies (found by dpkg-shlibdeps), and lintian finds no errors.
#   package_test.sh FILE.deb
set -euo pipefail
deb=$1
fail() { echo "package_test: FAILED: $*"; echo "0 passed, 1 failed"; exit 1; }
contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
want=(./usr/bin/test-qor-cnc ./usr/share/applications/test-qor-cnc.desktop
      ./usr/share/icons/hicolor/32x32/apps/test-qor-cnc.png
      ./usr/share/icons/hicolor/128x128/apps/test-qor-cnc.png
      ./usr/share/metainfo/io.github.test_qor_cnc.test_qor_cnc.metainfo.xml
      ./usr/share/man/man1/test-qor-cnc.1.gz ./usr/share/doc/test-qor-cnc/copyright ./usr/share/doc/test-qor-cnc/changelog.gz)
for n in $(seq 0 15); do want+=("./usr/share/test-qor-cnc/img/sh$n.bmp"); done
for f in "${want[@]}"; do
    grep -qxF "$f" <<<"$contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "no Qt widgets runtime in Depends: $depends"
grep -q 'libc6' <<<"$depends" || fail "no libc in Depends: $depends"
# The bench meter's library and the verdicts' sound.
grep -q 'libsigrok4' <<<"$depends" || fail "no libsigrok in Depends: $depends"
grep -q 'libasound2' <<<"$depends" || fail "no ALSA library in Depends: $depends"
grep -q 'qt6-translations-l10n' <<<"$depends" || fail "no Qt translations in Depends: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
for font in fonts-wine fonts-dejavu-core; do
    grep -qw "$font" <<<"$recommends" || fail "the window's font $font is not in Recommends: $recommends"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/test-qor-cnc.desktop |
    grep -qx 'Path=/usr/share/test-qor-cnc' || fail "menu entry does not work in /usr/share/test-qor-cnc"
# The software-centre metadata, under its own name, as the validator checks names too.
meta=$(mktemp -d)
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$meta" ./usr/share/metainfo
appstreamcli validate --no-net --pedantic "$meta"/usr/share/metainfo/*.metainfo.xml ||
    { rm -rf "$meta"; fail "the AppStream metadata does not validate"; }
rm -rf "$meta"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
echo "package_test: $(basename "$deb"): ${#want[@]} files, Depends: $depends; Recommends: $recommends"
echo "1 passed, 0 failed"
