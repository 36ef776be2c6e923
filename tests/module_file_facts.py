#!/usr/bin/python3
"""Checks the facts of a built module file that a host and its users rely on, read with Debian's binutils.

  pe  OBJDUMP MODULE   the Windows DLL, read with i686-w64-mingw32-objdump -p: a PE32 DLL whose export
                       table holds exactly _mod_descrip, which imports nothing but the system's own DLLs,
                       and which has the DYNAMIC_BASE and NX_COMPAT characteristics
  elf READELF MODULE   a Linux build, read with readelf: a shared object whose only defined dynamic
                       symbol is the _mod_descrip object, of the descriptor's size

Prints every fact that does not hold and exits 1; prints what was checked and exits 0 otherwise.
"""

import re
import subprocess
import sys

DESCRIPTOR = "_mod_descrip"
# What every Windows installation has; a DLL beyond these would have to ship with the plug-in.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll", "advapi32.dll"}
RUNTIME_DLL = re.compile(r"libstdc\+\+|libgcc|libwinpthread", re.IGNORECASE)
# The descriptor is six 4-byte fields on the 32-bit host; on x86-64 three of them are 8-byte pointers.
DESCRIPTOR_SIZE = {"ELF32": 24, "ELF64": 40}


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"module_file_facts: {' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def pe_facts(objdump, module):
    text = run(objdump, "-p", module)
    lines = text.splitlines()
    faults = []

    if not re.search(r"^Magic\s+010b\s+\(PE32\)", text, re.MULTILINE):
        faults.append("not a PE32 file (the host is 32-bit)")
    header = text.split("Time/Date", 1)[0]
    if not re.search(r"^\s+DLL$", header, re.MULTILINE):
        faults.append("not a DLL")

    # The export names follow this heading, one "[   n] name" a line, up to a blank line.
    exports = []
    if "[Ordinal/Name Pointer] Table" in lines:
        for line in lines[lines.index("[Ordinal/Name Pointer] Table") + 1:]:
            found = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if not found:
                break
            exports.append(found.group(1))
    if exports != [DESCRIPTOR]:
        faults.append(f"exports {exports or 'nothing'}, expected exactly ['{DESCRIPTOR}']")

    imports = re.findall(r"^\s+DLL Name: (\S+)", text, re.MULTILINE)
    for dll in imports:
        if RUNTIME_DLL.search(dll):
            faults.append(f"imports {dll}, a MinGW runtime DLL that users do not have")
        elif dll.lower() not in SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-"):
            faults.append(f"imports {dll}, which is not a DLL of the system")

    # The characteristics are listed by name, one a line, under the DllCharacteristics word.
    characteristics = []
    for index, line in enumerate(lines):
        if line.startswith("DllCharacteristics"):
            for flag in lines[index + 1:]:
                if not re.fullmatch(r"\s+[A-Z_]+", flag):
                    break
                characteristics.append(flag.strip())
    for needed in ("DYNAMIC_BASE", "NX_COMPAT"):
        if needed not in characteristics:
            faults.append(f"lacks the {needed} characteristic (has {characteristics or 'none'})")

    checked = f"PE32 DLL, exports {exports}, imports {imports}, characteristics {characteristics}"
    return faults, checked


def elf_facts(readelf, module):
    header = run(readelf, "-h", module)
    faults = []
    elf_class = re.search(r"Class:\s+(\S+)", header).group(1)
    if not re.search(r"Type:\s+DYN\b", header):
        faults.append("not a shared object")

    # Num: Value Size Type Bind Vis Ndx Name
    defined = []
    for line in run(readelf, "--dyn-syms", "-W", module).splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit():
            continue
        size, kind, bind, visibility, section, name = fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]
        if section == "UND" or kind in ("SECTION", "FILE"):
            continue
        defined.append((name, kind, bind, visibility, int(size, 0)))
    # An AddressSanitizer build adds an ODR indicator beside each exported object; it is the sanitizer's.
    exported = {symbol[0] for symbol in defined}
    defined = [symbol for symbol in defined
               if not (symbol[0].startswith("__odr_asan.") and symbol[0][len("__odr_asan."):] in exported)]
    names = [symbol[0] for symbol in defined]
    if names != [DESCRIPTOR]:
        faults.append(f"defines the dynamic symbols {names or 'none'}, expected exactly ['{DESCRIPTOR}']")
    for name, kind, bind, visibility, size in defined:
        if name != DESCRIPTOR:
            continue
        if kind != "OBJECT" or bind != "GLOBAL" or visibility != "DEFAULT":
            faults.append(f"{DESCRIPTOR} is {bind} {visibility} {kind}, expected a GLOBAL DEFAULT OBJECT")
        if size != DESCRIPTOR_SIZE.get(elf_class, size):
            faults.append(f"{DESCRIPTOR} has {size} bytes, expected {DESCRIPTOR_SIZE[elf_class]} in {elf_class}")

    checked = f"{elf_class} shared object, defined dynamic symbols {names}"
    return faults, checked


def main(argv):
    if len(argv) != 4 or argv[1] not in ("pe", "elf"):
        sys.exit(__doc__)
    faults, checked = (pe_facts if argv[1] == "pe" else elf_facts)(argv[2], argv[3])
    for fault in faults:
        print(f"{argv[3]}: {fault}")
    if faults:
        return 1
    print(f"{argv[3]}: {checked}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
