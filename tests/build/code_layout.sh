#!/usr/bin/env bash
# The VST3 module's code is laid out as cmake/CodeLayout.cmake says: the functions an instance runs lie
# together in .text.placed (among them the processor's constructor, found through its base-object
# twin's section, and its block processing), every resolver of the engine's code cloned per
# instruction set and the processor check they call (all run while the module loads).
# Usage: code_layout.sh <Vesk.so of the VST3 bundle>
set -u
module="${1:-}"
if [ ! -f "$module" ]; then
    echo "usage: code_layout.sh <VST3 module .so>"
    exit 2
fi

failed=0
placed=$(readelf -SW "$module" | sed -nE 's/.*\] \.text\.placed +PROGBITS +([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+) .*/\1 \2/p')
if [ -z "$placed" ]; then
    echo "FAIL: $module has no .text.placed section"
    exit 1
fi
read -r start size <<< "$placed"
start=$((16#$start))
end=$((start + 16#$size))
echo "ok: .text.placed holds $((16#$size)) bytes"

expect_placed() { # <what> <pattern of the demangled name>
    local addresses outside=0 inside=0
    addresses=$(nm -C --defined-only "$module" | grep -E " [Tt] " | grep -E "$2" | cut -d' ' -f1)
    for a in $addresses; do
        if [ $((16#$a)) -ge $start ] && [ $((16#$a)) -lt $end ]; then inside=$((inside + 1)); else outside=$((outside + 1)); fi
    done
    if [ $inside -eq 0 ]; then
        echo "FAIL: $2: none of its $outside symbols lies in .text.placed ($1)"
        failed=1
    else
        echo "ok: $1"
    fi
}

expect_placed "the VST3 factory" "GetPluginFactory$"
expect_placed "the processor's constructor" "TavrinAudioProcessor::TavrinAudioProcessor\(\)$"
expect_placed "the processor's block processing" "TavrinAudioProcessor::processBlock\(juce::AudioBuffer<float>&"
expect_placed "the 2048-point engine's hop" "vesk::SpectralFrameEngine<11>::"
expect_placed "the 1024-point engine's hop" "vesk::SpectralFrameEngine<10>::"
expect_placed "the 512-point engine's hop" "vesk::SpectralFrameEngine<9>::"

# An IFUNC symbol's value is its resolver; every one lies in .text.placed.
resolvers=$(readelf -sW "$module" | awk '$4 == "IFUNC" && $8 ~ /^_ZN4vesk/ { print $2 }' | sort -u)
outside=0
for a in $resolvers; do
    if [ $((16#$a)) -lt $start ] || [ $((16#$a)) -ge $end ]; then outside=$((outside + 1)); fi
done
if [ $outside -gt 0 ]; then
    echo "FAIL: $outside of the $(echo $resolvers | wc -w) resolvers of the engine's cloned code lie outside .text.placed"
    failed=1
else
    echo "ok: the $(echo $resolvers | wc -w) resolvers of the engine's cloned code"
fi
if nm "$module" | grep -q " [Tt] __cpu_indicator_init$"; then
    expect_placed "the processor check the resolvers call" " __cpu_indicator_init$"
fi

exit $failed
