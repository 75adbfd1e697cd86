# Sourced by the build checks' case scripts: one verdict per case, and `failed` set when any fails.
failed=0

# <case> <expect: pass | a text the refusal holds> <outcome of the case: status and output>
verdict() {
    local name="$1" expect="$2" status="$3" output="$4"

    if [ "$expect" = pass ]; then
        if [ "$status" -ne 0 ]; then
            echo "FAIL: $name: refused: $output"
            failed=1
            return
        fi
    elif [ "$status" -eq 0 ]; then
        echo "FAIL: $name: passed, expected a refusal holding '$expect'"
        failed=1
        return
    elif ! grep -qF -- "$expect" <<< "$output"; then
        echo "FAIL: $name: the refusal does not hold '$expect': $output"
        failed=1
        return
    fi

    echo "ok: $name"
}

# <case> <declarations before the function> <statement in a function body> <expect>: compiles the
# statement alone against src/ ($root, $compiler and the scratch folder $work from the caller).
compile_case() {
    local name="$1" prelude="$2" statement="$3" expect="$4" output status
    printf '%s\nvoid f()\n{\n    %s;\n}\n' "$prelude" "$statement" > "$work/case.cpp"
    output=$(LC_ALL=C "$compiler" -std=c++17 -fsyntax-only -I "$root/src" "$work/case.cpp" 2>&1)
    status=$?
    verdict "$name" "$expect" "$status" "$output"
}
