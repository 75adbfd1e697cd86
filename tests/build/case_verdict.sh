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
