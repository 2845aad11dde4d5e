#!/usr/bin/env bash
# Builds the T-SQL translator's fuzz target with clang (libFuzzer, ASan, UBSan) against Qt6Core and
# runs it for a bounded time. Usage: scripts/fuzz-tsql.sh [seconds] [work-dir]
# The corpus stays in the work dir between runs; a crash input is written there as crash-*.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
work="${2:-$root/build-fuzz}"

bash "$root/scripts/install-deps.sh" clang libclang-rt-14-dev qt6-base-dev pkg-config

mkdir -p "$work/corpus"
binary="$work/fuzz_tsqltranslator"
engine="$root/core/engine"

# Qt is built with reduced relocations, hence -fPIC.
# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -DQT_NO_CAST_FROM_ASCII -DQT_NO_CAST_TO_ASCII \
    $(pkg-config --cflags Qt6Core) -I"$engine" \
    "$root/tests/engine/fuzz_tsqltranslator.cpp" "$engine/TSqlTokenizer.cpp" "$engine/TSqlTranslator.cpp" \
    $(pkg-config --libs Qt6Core) -o "$binary"

# Words and pieces that the mutator would hardly find byte by byte.
cat > "$work/tsql.dict" <<'EOF'
"SELECT"
"FROM"
"WHERE"
"TOP"
"TOP ("
"PERCENT"
"DISTINCT"
"UNION"
"CREATE TABLE"
"CREATE UNIQUE NONCLUSTERED INDEX"
"IDENTITY(1,1)"
"CLUSTERED"
"PRIMARY KEY"
"CONSTRAINT"
"ON [PRIMARY]"
"TEXTIMAGE_ON"
"WITH ("
"(max)"
"dbo"
"[dbo]."
"master.dbo."
".."
"sysobjects"
"OBJECT_ID("
"ISNULL("
"getdate()"
"N'"
"''"
"]]"
"\"\""
"/*"
"*/"
"--"
"@@"
"<>"
";"
EOF

# A few real statements to start from.
printf '%s' "SELECT * FROM master.dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[T_SYS_AccountList]') AND TYPE IN (N'U')" > "$work/corpus/seed-sysobjects"
printf 'CREATE TABLE [dbo].[T]([FId] [int] IDENTITY(1,1) NOT NULL,\r\n\t[FName] [varchar](50) NULL,\r\n CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([FId] ASC) WITH (PAD_INDEX = OFF) ON [PRIMARY]) ON [PRIMARY]' > "$work/corpus/seed-create"
printf '%s' "select top (2) FName from [dbo].[T_SYS_User] where FName = N'张三'; SELECT ISNULL(a, getdate()) FROM db..t -- [x]" > "$work/corpus/seed-top"

echo "Fuzzing for ${seconds}s ..."
set +e
(cd "$work" && "$binary" -max_total_time="$seconds" -dict="$work/tsql.dict" -timeout=10 \
    -print_final_stats=1 "$work/corpus") > "$work/fuzz.log" 2>&1
status=$?
set -e
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)|ERROR|SUMMARY|input:|output:' "$work/fuzz.log" || true
if [ $status -eq 0 ]; then
    echo "fuzz-tsql: no failure in ${seconds}s (log: $work/fuzz.log)"
else
    echo "fuzz-tsql: FAILED with status $status (log: $work/fuzz.log)"
fi
exit $status
