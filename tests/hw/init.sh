#!/bin/sh
# /init of the test guest: loads the parallel-port drivers, drives the port layer and the whole
# program on the emulated port at 0x378, prints one PASS or FAIL line per check, powers off.
export PATH=/bin HOME=/tmp LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
printk_boot=$(cat /proc/sys/kernel/printk)
echo 1 >/proc/sys/kernel/printk # the kernel's own complaints would split the result lines
mkdir -p /tmp/run && chown 1000:1000 /tmp/run && chmod 0700 /tmp/run
printf 'root:x:0:0::/tmp:/bin/sh\nalice:x:1000:1000::/tmp:/bin/sh\nbob:x:1001:1001::/tmp:/bin/sh\n' >/etc/passwd
printf 'root:x:0:\nlp:x:7:alice\nalice:x:1000:\nbob:x:1001:\n' >/etc/group

pc=/opt/qor/portcheck
app=/opt/qor/test-qor-cnc
in_lp="$pc as 1000 1000 7 --"     # a user in group lp
outsider="$pc as 1001 1001 --"    # a user outside it
at="No access to the parallel port at 0x378: /dev/parport0"
export QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/opt/qt/plugins XDG_RUNTIME_DIR=/tmp/run

check() { # NAME EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "PASS $1"; else echo "FAIL $1: expected [$2], got [$3]"; fi
}
check_match() { # NAME PATTERN ACTUAL
    case "$3" in
    $2) echo "PASS $1" ;;
    *) echo "FAIL $1: expected [$2], got [$3]" ;;
    esac
}
# Udev's rule for the device: group lp, read and write for the group.
dev_rights() {
    chgrp 7 /dev/parport0 && chmod 0660 /dev/parport0
}
state() { # the scheduler state letter of a process, or "gone"
    if [ -r /proc/$1/stat ]; then sed 's/^[^)]*) \(.\).*/\1/' /proc/$1/stat; else echo gone; fi
}
# Waits up to $2 tenths of a second for a line matching $3 in file $1.
# Each watched file is removed before its program starts: the output of an earlier case, not
# yet truncated by the new program's redirection, would satisfy the wait at once.
wait_for() {
    n=0
    while [ $n -lt $2 ]; do
        grep -q "$3" "$1" 2>/dev/null && return 0
        sleep 0.1
        n=$((n + 1))
    done
    return 1
}

for m in parport parport_pc ppdev; do insmod /lib/modules/$m.ko; done
dev_rights

# Detection, as root and as a user who sees zeros in /proc/ioports.
line="parallel ports: parport0 at 0x378 (type 888 in the port box); any other address is not connected"
check "detect as root" "$line" "$($pc detect)"
check "detect as a user" "$line" "$($outsider $pc detect)"

bytes="0 1 2 4 8 16 32 64 128 85 170 113 255 0"
check "round trip through ppdev as a user in lp" "14 of 14 bytes back through ppdev" \
    "$($in_lp $pc roundtrip 888 $bytes)"
check "refused to a user outside lp" \
    "$at: Permission denied (add your user to the group lp with 'sudo usermod -aG lp bob', then log in again)" \
    "$($outsider $pc write 888 1)"

# Another program holds the port: refused at once, naming it; root gets no way around it.
rm -f /tmp/hold.out
$in_lp $pc hold 888 60 >/tmp/hold.out &
holder=$!
wait_for /tmp/hold.out 100 holding || echo "FAIL the holder never took the port: $(cat /tmp/hold.out)"
held="$at: in use by another program: portcheck (pid $holder) (close it; the port is taken at its next use)"
check "refused while held, user" "$held" "$(timeout 5 $in_lp $pc write 888 1 || true)"
check "refused while held, root" "$held" "$(timeout 5 $pc write 888 7 || true)"
check "root wrote nothing past the holder" "90" "$($pc peek 888)"
check "the holder is untouched" "S" "$(state $holder)"
kill $holder; wait $holder 2>/dev/null

# The whole program: step 0's byte at start, then a second copy beside it.
$pc poke 888 165
cd /opt/qor
rm -f /tmp/first.out
$in_lp $app >/tmp/first.out 2>&1 &
first=$!
wait_for /tmp/first.out 200 "test-qor-cnc: parallel ports" || echo "FAIL the program did not start: $(cat /tmp/first.out)"
n=0
while [ $n -lt 100 ] && [ "$($pc peek 888)" != 0 ]; do sleep 0.1; n=$((n + 1)); done
check "the program puts step 0's byte on the data lines" "0" "$($pc peek 888)"

rm -f /tmp/second.out
$in_lp $app >/tmp/second.out 2>&1 &
second=$!
if wait_for /tmp/second.out 200 "in use by another program"; then
    check_match "a second copy reports the holder" \
        "*$at: in use by another program: test-qor-cnc (pid $first) (close it; the port is taken at its next use)*" \
        "$(cat /tmp/second.out)"
else
    echo "FAIL a second copy reports the holder: no report in 20 s, state $(state $second): $(cat /tmp/second.out)"
fi
states=""
for i in 1 2 3 4 5 6 7 8 9 10; do states="$states$(state $first)"; sleep 0.2; done
check_match "the first copy keeps running, never in state D" "[RS]*" "$(echo "$states" | grep -v '[^RS]' || echo "$states")"
kill -9 $second 2>/dev/null; wait $second 2>/dev/null
kill -TERM $first 2>/dev/null
n=0
while [ $n -lt 50 ] && [ "$(state $first)" != gone ] && [ "$(state $first)" != Z ]; do sleep 0.1; n=$((n + 1)); done
check_match "the first copy ends on SIGTERM" "[gZ]*" "$(state $first)"
wait $first 2>/dev/null
cd /

# Without ppdev: raw I/O as root, the module hint for a user.
rmmod ppdev
check "round trip through raw I/O as root without ppdev" "14 of 14 bytes back through raw" \
    "$($pc roundtrip 888 $bytes)"
check "refused without ppdev" \
    "$at: No such file or directory (load the ppdev module with 'sudo modprobe ppdev')" \
    "$($in_lp $pc write 888 1)"

# The printer driver loaded and idle.
insmod /lib/modules/ppdev.ko
dev_rights
insmod /lib/modules/lp.ko
check "refused while lp is loaded" \
    "$at: the printer driver lp holds it (unload it with 'sudo rmmod lp')" \
    "$(timeout 5 $in_lp $pc write 888 1 || true)"
check "root gets no way around lp" \
    "$at: the printer driver lp holds it (unload it with 'sudo rmmod lp')" \
    "$(timeout 5 $pc write 888 1 || true)"
rmmod lp
check "works again once lp is unloaded" "written through ppdev" "$($in_lp $pc write 888 1)"

# Kernel log records over 10 s, counted with the kernel's log level as it booted.
kernel_lines_over_10s() {
    echo "$printk_boot" >/proc/sys/kernel/printk
    from=$($pc kmsg)
    sleep 10
    lines=$($pc kmsg "$from")
    echo 1 >/proc/sys/kernel/printk
    echo "$lines"
}
check_quiet() { # NAME "COUNT | first texts"
    case "${2%% *}" in
    0 | 1) echo "PASS $1 (${2%% *} in 10 s)" ;;
    *) echo "FAIL $1: expected at most 1 kernel log line in 10 s, got $2" ;;
    esac
}
# Tenths of a second from the moment process $1 holds the device open (its take of the port)
# to byte $2 on the data lines; or what was seen instead.
take_then_byte() {
    n=0
    took=""
    while [ $n -lt 80 ]; do
        if [ -z "$took" ] && ls -l /proc/$1/fd 2>/dev/null | grep -q /dev/parport0; then took=$n; fi
        if [ -n "$took" ] && [ "$($pc peek 888)" = "$2" ]; then
            echo "$((n - took))"
            return
        fi
        sleep 0.1
        n=$((n + 1))
    done
    if [ -n "$took" ]; then took="taken after $took tenths"; else took="never taken"; fi
    echo "never: $took, lines $($pc peek 888)"
}
check_take() { # NAME TENTHS
    case "$2" in
    [0-9] | 10) echo "PASS $1" ;;
    *) echo "FAIL $1: expected step 0's byte within 1 s of the take, got $2" ;;
    esac
}

# A holder leaves 0x3C on the lines and ends: the waiting program takes the port and puts
# step 0's byte there again.
for sig in TERM KILL; do
    rm -f /tmp/hold.out
    $in_lp $pc hold 888 120 60 >/tmp/hold.out &
    holder=$!
    wait_for /tmp/hold.out 100 holding || echo "FAIL the holder never took the port: $(cat /tmp/hold.out)"
    rm -f /tmp/wait.out
    (cd /opt/qor && exec $in_lp $app) >/tmp/wait.out 2>&1 &
    waiting=$!
    wait_for /tmp/wait.out 200 "in use by another program" ||
        echo "FAIL the program did not report the holder: $(cat /tmp/wait.out)"
    [ $sig = TERM ] && check_quiet "kernel log while waiting behind a holder" "$(kernel_lines_over_10s)"
    kill -$sig $holder
    wait $holder 2>/dev/null
    check_take "holder ends (SIG$sig): step 0's byte on the lines" "$(take_then_byte $waiting 0)"
    kill -9 $waiting
    wait $waiting 2>/dev/null
done

# lp loaded, and 0x3C on the lines; the program waits, then the user unloads lp as told.
$pc poke 888 60
insmod /lib/modules/lp.ko
rm -f /tmp/wait.out
(cd /opt/qor && exec $in_lp $app) >/tmp/wait.out 2>&1 &
waiting=$!
wait_for /tmp/wait.out 200 "the printer driver lp holds it" ||
    echo "FAIL the program did not name lp: $(cat /tmp/wait.out)"
check_quiet "kernel log while waiting behind lp" "$(kernel_lines_over_10s)"
rmmod lp
check_take "lp unloaded: step 0's byte on the lines" "$(take_then_byte $waiting 0)"
kill -9 $waiting
wait $waiting 2>/dev/null

# Held, and the device node gone: root gets no raw way around the holder.
rm -f /tmp/hold.out
$in_lp $pc hold 888 60 60 >/tmp/hold.out &
holder=$!
wait_for /tmp/hold.out 100 holding || echo "FAIL the holder never took the port: $(cat /tmp/hold.out)"
rm /dev/parport0
check "held and no device node: root refused, naming the holder" \
    "$at: in use by another program: portcheck (pid $holder) (close it; the port is taken at its next use)" \
    "$(timeout 5 $pc write 888 1 || true)"
check "held and no device node: the holder's byte stays" "60" "$($pc peek 888)"
kill $holder
wait $holder 2>/dev/null
mknod /dev/parport0 c 99 0
dev_rights

# No ppdev, lp loaded: the whole program as root leaves lp's byte alone and names lp.
rmmod ppdev
$pc poke 888 60
insmod /lib/modules/lp.ko
mkdir -p -m 0700 /tmp/rootrun
rm -f /tmp/root.out
(cd /opt/qor && XDG_RUNTIME_DIR=/tmp/rootrun exec $app) >/tmp/root.out 2>&1 &
rootapp=$!
if wait_for /tmp/root.out 200 "the printer driver lp holds it"; then
    echo "PASS no ppdev, lp loaded: the program as root names lp"
else
    echo "FAIL no ppdev, lp loaded: the program as root names lp: $(cat /tmp/root.out)"
fi
sleep 1
check "no ppdev, lp loaded: lp's byte stays on the lines" "60" "$($pc peek 888)"
kill -9 $rootapp
wait $rootapp 2>/dev/null
rmmod lp

# Raw I/O, then lp registers on the port: writing stops, with the reason.
rm -f /tmp/repeat.out
$pc repeat 888 85 8 >/tmp/repeat.out &
repeater=$!
wait_for /tmp/repeat.out 100 "written through raw" || echo "FAIL raw I/O did not start: $(cat /tmp/repeat.out)"
insmod /lib/modules/lp.ko
sleep 2
$pc poke 888 60
sleep 2
check "raw I/O stops once lp registers" "60" "$($pc peek 888)"
check_match "raw I/O stops with lp named" "*the printer driver lp holds it*" "$(cat /tmp/repeat.out)"
wait $repeater 2>/dev/null
rmmod lp
insmod /lib/modules/ppdev.ko
dev_rights

# A user in lp meets a node left root-only: the node's rights and their fix, not "join lp".
chown 0:0 /dev/parport0
chmod 0600 /dev/parport0
rootonly="$($in_lp $pc write 888 1)"
check_match "root-only node: its mode in the message" "*crw-------*" "$rootonly"
case "$rootonly" in
*"add your user"*) echo "FAIL root-only node: no advice to join lp: got [$rootonly]" ;;
*) echo "PASS root-only node: no advice to join lp" ;;
esac
dev_rights

# A system without a group database: groups are known by number alone, and a user in the
# node's group is not told to join lp.
mv /etc/group /etc/group.keep
chmod 0600 /dev/parport0
check "no group database: a root-only node in the user's group" \
    "$at: Permission denied (/dev/parport0 is crw------- root 7, mode 0600: a udev rule should give it group 7 and mode 0660, such as KERNEL==\"parport[0-9]*\", GROUP=\"7\", MODE=\"0660\" in a file in /etc/udev/rules.d/; for now 'sudo chgrp 7 /dev/parport0; sudo chmod 0660 /dev/parport0')" \
    "$($in_lp $pc write 888 1)"
dev_rights
check "no group database: a user outside the node's group" \
    "$at: Permission denied (add your user to the group 7 with 'sudo usermod -aG 7 bob', then log in again)" \
    "$($outsider $pc write 888 1)"
mv /etc/group.keep /etc/group

echo "hw: END"
poweroff -f
