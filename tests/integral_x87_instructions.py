#!/usr/bin/python3
"""Checks that the fog integral and its math meet the x87 unit nowhere but where the platform's calling
convention puts a public function's result, read from the built libraries with Debian's binutils.

  integral_x87_instructions.py OBJDUMP LIBRARY...

On 32-bit x86 a double that a function returns travels through the x87 stack: a subnormal one raises
underflow on the store and a denormal operand on the load, which trap in a host that unmasks them. The
out-of-line paths return their doubles in XMM registers; the one x87 instruction left is the load of
integrateFog's and fogOpticalDepth's result for their callers, and, where the stack protector guards such
a function, the pop that drops that result again on the way to the protector's failure routine (a pop to
a register raises nothing). Any other x87 instruction (a store of a returned double into memory, x87
arithmetic) is a fault, named by its function.

Prints every fault and exits 1; prints what was checked and exits 0 otherwise.
"""

import re
import subprocess
import sys

# Functions whose own result leaves through the x87 stack, and the one instruction that puts it there.
PUBLIC_RESULTS = re.compile(r"^(integrateFog|fogOpticalDepth)\(")
RESULT_LOAD = "fldl"
RESULT_DROP = "fstp %st(0)"
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
# An instruction line: address, tab, mnemonic and operands (objdump --no-show-raw-insn).
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\t(\S+)\s*(.*)$")
X87 = re.compile(r"^(f[a-z0-9]+|wait)$")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    objdump, libraries = sys.argv[1], sys.argv[2:]
    faults, instructions, loads = [], 0, 0
    for library in libraries:
        result = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", library], capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"integral_x87_instructions: {objdump} failed on {library}:\n{result.stderr}")
        function = "?"
        for line in result.stdout.splitlines():
            found = FUNCTION.match(line)
            if found:
                function = found.group(1)
                continue
            found = INSTRUCTION.match(line)
            if not found:
                continue
            instructions += 1
            mnemonic = found.group(1)
            if not X87.match(mnemonic):
                continue
            if PUBLIC_RESULTS.match(function):
                if mnemonic == RESULT_LOAD:
                    loads += 1
                    continue
                if f"{mnemonic} {found.group(2).strip()}" == RESULT_DROP:
                    continue
            faults.append(f"{library}: {function}: {line.strip()}")
    if instructions == 0:
        faults.append("no instruction read: not a disassembly of the libraries")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{instructions} instructions in {len(libraries)} libraries: no x87 instruction but {loads} loads of "
          "a public function's result")
    return 0


if __name__ == "__main__":
    sys.exit(main())
