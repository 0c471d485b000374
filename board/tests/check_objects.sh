#!/bin/sh
# Checks the shipped kernel objects with the cross binutils: format, exports, imports, the
# start-up section, and no trace of a C++ runtime, libgcc helpers or static constructors.
# Usage: check_objects.sh TOOL_PREFIX OBJECT_DIR
# An object that is not there is reported and skipped (exit 77 if nothing else failed).
set -u

prefix=$1
dir=$2
readelf=${prefix}readelf
nm=${prefix}nm
objdump=${prefix}objdump

failures=0
missing=0

fail() {
    echo "FAIL $object: $*"
    failures=$((failures + 1))
}

# Prints the words of $1 that are not among the words of $2.
missing_from() {
    for word in $1; do
        case " $(echo $2) " in
        *" $word "*) ;;
        *) echo "$word" ;;
        esac
    done
}

words() { echo $* | tr ' ' '\n' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

check_object() {
    object=$1
    exports=$2
    imports=$3
    start_up=$4
    file=$dir/$object.o
    failures_before=$failures
    if [ ! -f "$file" ]; then
        echo "SKIP $object: $file does not exist (not built yet)"
        missing=$((missing + 1))
        return
    fi

    header=$("$readelf" -h "$file") || { fail "not readable as ELF"; return; }
    echo "$header" | grep -q 'Class:[[:space:]]*ELF32$' || fail "not ELF32"
    echo "$header" | grep -q 'Data:.*big endian' || fail "not big-endian"
    echo "$header" | grep -q 'Type:[[:space:]]*REL ' || fail "not a relocatable object"
    echo "$header" | grep -q 'Machine:[[:space:]]*PowerPC$' || fail "not PowerPC"

    defined=$(words "$("$nm" -g --defined-only -P "$file" | cut -d' ' -f1)")
    if [ "$defined" != "$(words "$exports")" ]; then
        fail "exports are [$defined], expected [$(words "$exports")]"
    fi

    undefined=$(words "$("$nm" -u -P "$file" | cut -d' ' -f1)")
    extra=$(missing_from "$undefined" "$imports")
    [ -z "$extra" ] || fail "imports outside its list:" $extra

    all_symbols=$("$nm" -a -P "$file" | cut -d' ' -f1)
    runtime=$(echo "$all_symbols" | grep -E \
        '^(__cxa_|__gxx_personality|_Unwind_|__cxx_|_ZSt|_ZNSt|_ZTI|_ZTV|__dso_handle|_GLOBAL__sub_I|__stack_chk|_savegpr|_restgpr|_savefpr|_restfpr|__gcc_|__(u?div|u?mod|mul|ashl|ashr|lshr|neg|cmp|ucmp|ctz|clz|popcount|bswap)[sdt]i[0-9])')
    [ -z "$runtime" ] || fail "C++ runtime or compiler helper symbols:" $runtime

    sections=$("$readelf" -S -W "$file" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p')
    for bad in .ctors .dtors .init_array .fini_array .preinit_array .gcc_except_table \
        .sdata .sbss .sdata2 .sbss2 .got .got2 .plt; do
        echo "$sections" | grep -qxF -- "$bad" && fail "has section $bad"
        echo "$sections" | grep -qxF -- ".rela$bad" && fail "has section .rela$bad"
    done
    relocs=$("$readelf" -r -W "$file" | grep -Eo 'R_PPC_[A-Z0-9_]+' | sort -u)
    pic=$(echo "$relocs" | grep -E 'SDA|GOT|PLT|TLS')
    [ -z "$pic" ] || fail "small-data or position-independent relocations:" $pic

    in_init=$(words "$("$objdump" -t "$file" | awk '$0 ~ / \.text\.init\t/ && $3 == "F" {print $NF}')")
    if [ "$in_init" != "$(words "$start_up")" ]; then
        fail ".text.init holds [$in_init], expected [$(words "$start_up")]"
    fi

    [ "$failures" -eq "$failures_before" ] && echo "ok   $object"
}

check_object clockchip \
    "norva_get_rtc norva_get_rtc2 norva_get_sec norva_set_rtc norva_set_rtc2
     norva_caribrate_decr norva_rtc_init" \
    "I2C_Initialize I2C_do_transaction __cli __sti printk memcpy memset to_tm
     mulhwu_scale_factor tb_ticks_per_jiffy tb_to_us IsUseRevClock" \
    "norva_rtc_init"
check_object fanchip \
    "norva_get_register norva_set_register init_fan_control" \
    "I2C_do_transaction __cli __sti printk memcpy memset" \
    "init_fan_control"
check_object mcuLink \
    "MiconPortWrite mcuLink_SendCmd mcuLink_FanLow mcuLink_FanHigh mcuLink_Rebooting
     mcuLink_RadiRecoveryFin mcuLink_RadiRecovery mcuLink_Eth1000M mcuLink_Eth100M
     mcuLink_Eth10M mcuLink_5f mcuLink_BlinkLed" \
    "__delay loops_per_jiffy" \
    ""
check_object pcihost \
    "sandpoint_find_bridges" \
    "pcibios_alloc_controller mpc10x_bridge_init pciauto_bus_scan common_swizzle ppc_md
     ioremap_base printk" \
    "sandpoint_find_bridges"

# The UART is reached by ordered accesses: every byte store is followed by eieio, and every
# twi that waits for a loaded byte follows that load and is followed by isync.
check_ordered_uart_access() {
    object=mcuLink
    file=$dir/$object.o
    [ -f "$file" ] || return 0
    problems=$("$objdump" -d "$file" | awk '
        $0 ~ /^ *[0-9a-f]+:\t/ {
            split($0, field, "\t"); insn = field[3]; sub(/[ \t]+/, " ", insn)
            op = insn; sub(/ .*/, "", op); args = insn; sub(/^[^ ]* */, "", args)
            if (prev_op ~ /^stb/ && op != "eieio") print "store not followed by eieio: " prev
            if (prev_op == "twi" && op != "isync") print "twi not followed by isync: " prev
            if (op == "twi") {
                split(args, a, ","); twis++
                if (prev_op != "lbz" || prev_args !~ "^" a[2] ",") print "twi not after its load: " insn
            }
            if (op == "eieio") eieios++
            prev = insn; prev_op = op; prev_args = args
        }
        END {
            if (prev_op ~ /^stb/) print "store not followed by eieio: " prev
            if (twis == 0) print "no load waits for its byte (twi/isync)"
            if (eieios == 0) print "no store is ordered (eieio)"
        }')
    if [ -n "$problems" ]; then
        echo "$problems" | sed "s/^/FAIL $object: /"
        failures=$((failures + $(echo "$problems" | wc -l)))
    fi
}
check_ordered_uart_access

if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) found"
    exit 1
fi
if [ "$missing" -ne 0 ]; then
    echo "$missing object(s) missing: skipped"
    exit 77
fi
echo "all four objects pass"
