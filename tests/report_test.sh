#!/bin/sh
# test-qor-cnc --report without a display: the rows in the PDF (read back with pdftotext) and
# in the HTML, the lines it prints, and its exit codes.
#   report_test.sh PROGRAM
set -u
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A private runtime folder, as a desktop session gives one; Qt warns without it.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= XDG_RUNTIME_DIR="$dir" "$program" "$@"; }

cat > "$dir/wrong.json" <<'JSON'
{"format": "test-qor-cnc-session/1", "supply_volts": 11.6, "port": "888",
 "readings": [{"step": 1, "point": "LPT:2", "value": 4.9},
              {"step": 3, "point": "LPT:4", "value": 0.02},
              {"step": 11, "point": "TM5.2:13", "value": 4.2},
              {"step": 11, "point": "VT6:EC", "value": 11.9},
              {"step": 15, "point": "M:X+", "value": "ok"}]}
JSON
cat > "$dir/right.json" <<'JSON'
{"format": "test-qor-cnc-session/1",
 "readings": [{"step": 1, "point": "LPT:2", "value": 4.9}, {"step": 15, "point": "M:X+", "value": "ok"}]}
JSON
printf '{"format": "test-qor-cnc-session/1", "readings": [{"step": 3, "point": "TM5.1:9", "value": 1}]}' \
  > "$dir/bad.json"

out=$(run --report "$dir/wrong.json" -o "$dir/r.pdf" 2>"$dir/err"); code=$?
[ $code = 1 ] || fail "a wrong reading ends with 1, not $code: $(cat "$dir/err")"
expected='finding: VT6, R:VT6 — VT6 не открывается: цоколевка (эмиттер, коллектор, база), пайка или сам транзистор; или обрыв резистора базы VT6 или его пайки: транзистор не открывается: объясняет 1 показание
note: шаг 3, LPT:4: 0,02 В — ни одна неисправность этого не объясняет: измерьте снова
step 3 LPT:4: 0.02 V (expected 2.4...5.5 V): suspects port, cable:D2, LPT:4
step 11 VT6:EC: 11.90 V (expected < 1 V): suspects VT6, R:VT6
3 of 5 readings as expected'
[ "$out" = "$expected" ] || fail "printed:
$out"
text=$(pdftotext -layout "$dir/r.pdf" -) || fail "pdftotext cannot read the PDF"
printf '%s\n' "$text" | head -n 3 | grep -q 'Что неисправно' || fail "the PDF does not begin with the findings"
for row in 'Отчёт о проверке контроллера QOR-cnc' \
           '1\. VT6, R:VT6 — VT6 не открывается' \
           'ни одна неисправность этого не объясняет' \
           'LPT:4 +LPT, контакт 4 \(bit 2\) +2,4…5,5 В +0,02 В +✗ не так' \
           'VT6:EC +VT6 \(ось У\).*< *1 *В +11,90 В +✗ не так' \
           'TM5.2:13 .*2,4…5,5 В +4,20 В +✓ как ожидалось' \
           'M:X\+ +мотор X вращается вперед.*вращается +как ожидалось +✓ как ожидалось' \
           'cable:D2 — провод линии D2 в кабеле' \
           'R:VT6 — резистор базы VT6' \
           '3 из 5 проверок как ожидалось' \
           'Питание транзисторов +11,6 В' ; do
  printf '%s\n' "$text" | grep -Eq "$row" || fail "the PDF has no row /$row/:
$text"
done

run --report "$dir/wrong.json" -o "$dir/r.html" >/dev/null 2>&1; code=$?
[ $code = 1 ] || fail "HTML: exit $code"
for row in '<td>LPT:4</td><td>LPT, контакт 4 \(bit 2\)</td><td>2,4…5,5 В</td><td>0,02 В</td><td><span [^>]*>✗</span> не так</td>' \
           '<b>cable:D2</b> — провод линии D2' 'data:image/png;base64,' ; do
  grep -Eq "$row" "$dir/r.html" || fail "the HTML has no /$row/"
done

# Readings between a logic line's bands are not as expected either: listed like wrong ones.
cat > "$dir/between.json" <<'JSON'
{"format": "test-qor-cnc-session/1",
 "readings": [{"step": 1, "point": "LPT:2", "value": 4.9},
              {"step": 3, "point": "LPT:4", "value": 1.5},
              {"step": 3, "point": "TM5.2:5", "value": 1.5}]}
JSON
out=$(run --report "$dir/between.json" -o "$dir/b.pdf" 2>"$dir/err"); code=$?
[ $code = 1 ] || fail "readings between the bands end with 1, not $code: $(cat "$dir/err")"
for line in 'step 3 LPT:4: 1.50 V (expected 2.4...5.5 V): suspects ' \
            'step 3 TM5.2:5: 1.50 V (expected 2.4...5.5 V): suspects '; do
  printf '%s\n' "$out" | grep -qF "$line" || fail "no line '$line' for a reading between the bands:
$out"
done
[ "$(printf '%s\n' "$out" | tail -n 1)" = "1 of 3 readings as expected" ] || fail "between the bands printed:
$out"

# A session on the simulated board with a training fault: the report says so.
cat > "$dir/training.json" <<'JSON'
{"format": "test-qor-cnc-session/2", "supply_volts": 12, "simulated": true, "fault": "+12V@9",
 "readings": [{"step": 0, "point": "+12V", "value": 9.0},
              {"step": 9, "point": "KT972:EC", "value": 8.85},
              {"step": 14, "point": "VT1:EC", "value": 8.85}]}
JSON
out=$(run --report "$dir/training.json" -o "$dir/t.html" 2>"$dir/err"); code=$?
[ $code = 1 ] || fail "training: exit $code: $(cat "$dir/err")"
[ "$(printf '%s\n' "$out" | head -n 1)" = "finding: +12V — питание 9,0 В вместо 12 В: объясняет 3 показания" ] ||
  fail "training printed:
$out"
for row in 'имитация с неисправностью <b>\+12V@9</b>' '<td>Учебная неисправность</td><td>\+12V@9</td>' \
           '<b>\+12V</b> — питание 9,0 В вместо 12 В: объясняет 3 показания'; do
  grep -Eq "$row" "$dir/t.html" || fail "the training report has no /$row/"
done

out=$(run --report "$dir/right.json" -o "$dir/ok.pdf" 2>/dev/null); code=$?
[ $code = 0 ] || fail "all as expected ends with 0, not $code: $out"
[ "$out" = "2 of 2 readings as expected" ] || fail "printed: $out"

cp "$dir/r.pdf" "$dir/keep.pdf"
err=$(run --report "$dir/bad.json" -o "$dir/r.pdf" 2>&1 >/dev/null); code=$?
[ $code = 2 ] || fail "a bad file ends with 2, not $code"
[ "$err" = "test-qor-cnc: $dir/bad.json: reading 1: TM5.1:9 at step 3 holds what an earlier step wrote: measure it at steps 10 to 14" ] || fail "said: $err"
cmp -s "$dir/r.pdf" "$dir/keep.pdf" || fail "a bad session replaced the old report"

run --report "$dir/missing.json" -o "$dir/m.pdf" >/dev/null 2>&1; code=$?
[ $code = 2 ] || fail "a missing file ends with 2, not $code"
err=$(run --report "$dir/wrong.json" -o "$dir/no/such/folder/r.pdf" 2>&1 >/dev/null); code=$?
[ $code = 2 ] || fail "an unwritable report ends with 2, not $code"
case $err in *"cannot write $dir/no/such/folder/r.pdf: "*) ;; *) fail "said: $err" ;; esac
run --report "$dir/wrong.json" >/dev/null 2>&1; code=$?
[ $code = 2 ] || fail "--report without -o ends with 2, not $code"
echo "report: PDF and HTML rows, printed lines, exit codes 0, 1, 2 without a display"
