#!/usr/bin/env bash
# Builds the channel's frame-decoder fuzz target with clang (libFuzzer, ASan, UBSan) against
# Qt6Core and runs it for a bounded time. Usage: scripts/fuzz-channel.sh [seconds] [work-dir]
# The corpus stays in the work dir between runs; a crash input is written there as crash-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
work="${2:-$root/build-fuzz-channel}"

bash "$root/scripts/install-deps.sh" clang libclang-rt-14-dev qt6-base-dev pkg-config

mkdir -p "$work/corpus"
binary="$work/fuzz_framedecoder"
channel="$root/channel"

# Qt is built with reduced relocations, hence -fPIC. The decoder's sources need C++20 only.
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII -DTARVOCHANNEL_LIBRARY \
    $(pkg-config --cflags Qt6Core) -I"$channel" \
    "$root/tests/channel/fuzz_framedecoder.cpp" \
    "$channel/FrameCodec.cpp" "$channel/MessageSchema.cpp" "$channel/ValueCodec.cpp" \
    $(pkg-config --libs Qt6Core) -o "$binary"

# Field names, types and CBOR pieces that the mutator would hardly find byte by byte.
cat > "$work/channel.dict" <<'DICT'
"dtype"
"bid"
"drows"
"evalue"
"fcursor"
"gcolumns"
"eatEnd"
"hdateTime"
"gsign-on"
"dpage"
"dbill"
"flisten"
"eerror"
"dping"
"csql"
"dcode"
"freason"
"hclientId"
"P\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
"\xc0\x77"
"\xc1\x1a"
"\xf6"
"\xf7"
"\xfb"
"\xf9"
"\x9f"
"\xbf"
"\xff"
"\x00\x00\x40\x01"
"\x00\x00\x40\x00"
DICT

# Seeds: real frames with the two leading control bytes (piece size, limit and direction).
python3 - "$work/corpus" <<'PY'
import struct, sys, os
corpus = sys.argv[1]
def text(s):
    b = s.encode()
    return (bytes([0x60 + len(b)]) if len(b) < 24 else bytes([0x78, len(b)])) + b
def frame(payload):
    return struct.pack('>I', len(payload)) + payload
sign_on = b'\xa4' + text('type') + text('sign-on') + text('version') + b'\x01' + text('clientId') + b'\x50' + b'\x11' * 16 + text('clientFirst') + text('n,,n=HQ,r=abc')
ping = b'\xa2' + text('type') + text('ping') + text('id') + b'\x07'
page = (b'\xa6' + text('type') + text('page') + text('id') + b'\x02' + text('cursor') + b'\x01' + text('columns') + b'\x82' + text('a') + text('b')
        + text('rows') + b'\x82' + b'\x82\x01\xf6' + b'\x82' + b'\xc0' + text('2024-02-29T23:59:58.765') + b'\xfb' + struct.pack('>d', 1.5)
        + text('atEnd') + b'\xf5')
bill = b'\xa4' + text('type') + text('bill') + text('tranType') + b'\x19\x07\xd1' + text('interId') + b'\x18\x58' + text('billNo') + text('XSDD-0001')
seeds = {
    'seed-sign-on': b'\x00\x01' + frame(sign_on) + frame(ping),
    'seed-split': b'\x02\x00' + frame(ping) + frame(ping),
    'seed-page': b'\xff\x02' + frame(page),
    'seed-bill': b'\x05\x06' + frame(bill),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), 'wb') as f:
        f.write(data)
PY

echo "Fuzzing for ${seconds}s ..."
set +e
(cd "$work" && "$binary" -max_total_time="$seconds" -dict="$work/channel.dict" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work/corpus") > "$work/fuzz.log" 2>&1
status=$?
set -e
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|stat::new_units_added)|ERROR|SUMMARY|#[0-9]+ *DONE' "$work/fuzz.log" || true
if [ $status -eq 0 ]; then
    echo "fuzz-channel: no failure in ${seconds}s (log: $work/fuzz.log)"
else
    echo "fuzz-channel: FAILED with status $status (log: $work/fuzz.log)"
fi
exit $status
