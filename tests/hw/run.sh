#!/usr/bin/env bash
# Boots Debian's stock kernel under QEMU with an emulated parallel port at 0x378 and runs the
# port layer and the whole program inside it (init.sh holds the checks).
#   run.sh BUILD_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$build/hw
mkdir -p "$work"

# The kernel, unpacked into the build folder, not installed.
kernel=$(ls "$work"/kernel/boot/vmlinuz-* 2>/dev/null | head -n 1 || true)
if [[ -z $kernel ]]; then
    pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
    [[ -n $pkg ]] || { echo "hw: no kernel package found (apt-get update?)"; exit 1; }
    rm -rf "$work/kernel" "$work"/*.deb
    (cd "$work" && apt-get download "$pkg" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
    dpkg-deb -x "$work"/"$pkg"_*.deb "$work/kernel"
    rm -f "$work"/*.deb
    kernel=$(ls "$work"/kernel/boot/vmlinuz-* | head -n 1)
fi
modules=$(ls -d "$work"/kernel/lib/modules/*/kernel/drivers)

# The guest's root: busybox, the drivers, the program with its libraries, fonts and plugin.
root=$work/root
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules,opt/qor,opt/qt/plugins/platforms}
cp /bin/busybox "$root/bin/"
for applet in $("$root/bin/busybox" --list); do
    [[ $applet == busybox ]] || ln -s busybox "$root/bin/$applet"
done
cp "$modules"/parport/{parport,parport_pc}.ko "$modules"/char/{ppdev,lp}.ko "$root/lib/modules/"

with_libs() { # FILE DEST: copies FILE to DEST and every shared library it needs to its own path
    cp "$1" "$2"
    ldd "$1" | awk '/=> \// {print $3} /^\t\/[^ ]+ \(/ {print $1}' | while read -r lib; do
        mkdir -p "$root$(dirname "$lib")"
        [[ -e $root$lib ]] || cp -L "$lib" "$root$lib"
    done
}
with_libs "$build/tests/hw/portcheck" "$root/opt/qor/"
with_libs "$build/test-qor-cnc" "$root/opt/qor/"
qtplugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
with_libs "$qtplugins/platforms/libqoffscreen.so" "$root/opt/qt/plugins/platforms/"
cp -r "$src/img" "$root/opt/qor/"
mkdir -p "$root/etc" "$root/usr/share/fonts" "$root/usr/share/wine/fonts"
cp -r /etc/fonts "$root/etc/"
cp -r /usr/share/fonts/truetype "$root/usr/share/fonts/"
cp /usr/share/wine/fonts/tahoma*.ttf "$root/usr/share/wine/fonts/" 2>/dev/null || true
install -m 0755 "$src/tests/hw/init.sh" "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$work/initrd.gz"

# Software emulation: KVM is not there on every machine, and the whole run is short.
console=$work/console.log
start=$(date +%s)
timeout 600 qemu-system-x86_64 -accel tcg -m 768 -smp 1 -display none -monitor none -no-reboot \
    -serial stdio -parallel "file:$work/lpt.out" -kernel "$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 rdinit=/init" </dev/null >"$console" 2>&1 || true
tr -d '\r' <"$console" | grep -E '^(PASS|FAIL) ' || true
passed=$(tr -d '\r' <"$console" | grep -c '^PASS ' || true)
failed=$(tr -d '\r' <"$console" | grep -c '^FAIL ' || true)
if ! tr -d '\r' <"$console" | grep -q '^hw: END'; then
    echo "FAIL the guest did not reach its end; the last lines of its console:"
    tail -n 20 "$console"
    failed=$((failed + 1))
fi
echo "hw: guest ran $(($(date +%s) - start)) s"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 && $passed -gt 0 ]]
