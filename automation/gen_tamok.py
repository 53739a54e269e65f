#!/usr/bin/env python3
"""Generates the automation interface of the driver from automation/Tamok.tsv.

  gen_tamok.py TABLE --check                 checks the table and prints a summary
  gen_tamok.py TABLE --out DIR               writes every generated file into DIR

Files written (all derived from the table; none is edited by hand):
  Tamok.idl             the type library source, in Windows-1251 (widl copies help-string bytes
                        as they are, and oleaut32 reads them back in the ANSI code page)
  TamokGuids.h          the library, coclass and interface GUIDs as C++ constants
  TamokInterfaces.h     the C++ declarations of the interfaces (namespace tlb)
  TamokVtable.inc       the declarations of every method-table entry, included in TTamok
  TamokRelay.inc        every method-table entry passed on to another ITamok48, for the tests'
                        stand-ins that answer a few members themselves
  TamokForwarders.cpp   the bodies of those entries: logging, conversions, the engine call
  TamokMembers.cpp      the member table (DISPID, names, kind, type) for name lookup and checks
  TamokDispatch.cpp     the switch over the DISPIDs behind IDispatch::Invoke
  Tamok.rc / Toolbox.bmp  resources: the type library, version information, toolbox bitmap
"""
import argparse
import os
import struct
import sys

TYPES = {
    # table type: (IDL type, C++ COM type, VARTYPE, engine-side natural C++ type)
    'I4': ('long', 'long', 3, 'int32_t'),
    'BOOL': ('VARIANT_BOOL', 'VARIANT_BOOL', 11, 'bool'),
    'BSTR': ('BSTR', 'BSTR', 8, 'std::string'),
    'CY': ('CURRENCY', 'CY', 6, 'int64_t'),
    'DATE': ('DATE', 'DATE', 7, 'double'),
    'R8': ('double', 'double', 5, 'double'),
    'UI4': ('unsigned long', 'unsigned long', 19, 'uint32_t'),
}
# Further types of the parameters of the 1C standard interface.
PARAM_TYPES = dict(TYPES, **{
    'R4': ('float', 'float', 4, 'float'),
    'DISPATCH': ('IDispatch*', 'IDispatch*', 9, 'IDispatch*'),
})
KNOWN_FLAGS = {'secret', 'secretif', 'logtext', 'nolog', 'input', 'ignored', 'const', 'range',
               'engine', 'value', 'object', 'alias', 'getter', 'setter', 'byte', 'wide', 'typed'}


class TableError(Exception):
    pass


class Member:
    def __init__(self, iface, dispid, name, russian, kind, typ, param, flags, line):
        self.iface = iface
        self.dispid = dispid
        self.name = name
        self.russian = russian
        self.kind = kind
        self.type = typ
        self.param = param
        self.flags = flags
        self.line = line
        self.params = []  # (direction 'in' | 'out', name, type) of a standalone interface's method

    def flag(self, key):
        return self.flags.get(key)

    def has(self, key):
        return key in self.flags

    @property
    def is_method(self):
        return self.kind == 'method'


class Table:
    def __init__(self):
        self.library = None
        self.coclass = None      # the driver control, Tamok: the first coclass
        self.coclasses = []      # every coclass, in the table's order
        self.enums = []          # (name, uuid, help)
        self.values = {}         # enum -> [(name, number, help)]
        self.interfaces = []     # the chain ITamok ... ITamok48 (dicts)
        self.members = []        # their members
        self.standalone = []     # interfaces of their own, outside the chain (ITamok1C)
        self.standalone_members = []


def field(v):
    return '' if v == '-' else v


def parse(path):
    t = Table()
    with open(path, encoding='utf-8') as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            c = line.split('\t')
            kind = c[0]

            def need(k):
                if len(c) != k:
                    raise TableError(f'{path}:{n}: {kind} needs {k} columns, has {len(c)}')
            if kind == 'library':
                need(6)
                t.library = dict(name=c[1], uuid=c[2], version=c[3], lcid=c[4], help=field(c[5]))
            elif kind == 'coclass':
                need(5)
                t.coclasses.append(dict(name=c[1], uuid=c[2], help=field(c[3]), default=c[4]))
                t.coclass = t.coclasses[0]
            elif kind == 'enum':
                need(4)
                t.enums.append((c[1], c[2], field(c[3])))
                t.values.setdefault(c[1], [])
            elif kind == 'value':
                need(5)
                if c[1] not in t.values:
                    raise TableError(f'{path}:{n}: value of unknown enumeration {c[1]}')
                t.values[c[1]].append((c[2], int(c[3]), field(c[4])))
            elif kind == 'interface':
                need(8)
                i = dict(name=c[1], uuid=c[2], base=c[3], help=field(c[4]), methods=int(c[5]),
                         properties=int(c[6]), readonly=int(c[7]), line=n)
                # An interface straight on IDispatch after the first begins no chain: it
                # stands alone.
                if t.interfaces and c[3] == 'IDispatch':
                    t.standalone.append(i)
                else:
                    t.interfaces.append(i)
            elif kind == 'member':
                need(9)
                flags = {}
                if c[8] != '-':
                    for fl in c[8].split(','):
                        k, _, v = fl.partition('=')
                        if k not in KNOWN_FLAGS:
                            raise TableError(f'{path}:{n}: unknown flag {k}')
                        flags[k] = v
                m = Member(c[1], int(c[2]), c[3], c[4], c[5], c[6], c[7], flags, n)
                if any(i['name'] == c[1] for i in t.standalone):
                    t.standalone_members.append(m)
                else:
                    t.members.append(m)
            elif kind == 'param':
                need(6)
                last = (t.standalone_members or [None])[-1]
                if not last or last.iface != c[1] or last.name != c[2]:
                    raise TableError(f'{path}:{n}: a parameter of {c[1]}.{c[2]} follows another member')
                if c[3] not in ('in', 'out'):
                    raise TableError(f'{path}:{n}: direction {c[3]} is neither in nor out')
                last.params.append((c[3], c[4], c[5]))
            else:
                raise TableError(f'{path}:{n}: unknown record kind {kind}')
    return t


def check(t):
    """Every rule the generated code relies on; returns a list of problems."""
    errors = []
    if not t.library or not t.coclass:
        errors.append('the library or the coclass row is missing')
    names = [i['name'] for i in t.interfaces]
    enum_names = {e[0] for e in t.enums}
    prev = 'IDispatch'
    for i in t.interfaces:
        if i['base'] != prev:
            errors.append(f"{i['name']} must derive from {prev}, not {i['base']}")
        prev = i['name']
        ms = [m for m in t.members if m.iface == i['name']]
        nm = sum(1 for m in ms if m.is_method)
        npr = len(ms) - nm
        nro = sum(1 for m in ms if m.kind == 'get')
        if (nm, npr, nro) != (i['methods'], i['properties'], i['readonly']):
            errors.append(f"{i['name']}: {nm} methods, {npr} properties ({nro} read-only); "
                          f"the interface must have {i['methods']}, {i['properties']} "
                          f"({i['readonly']})")
    if t.coclass and t.coclass['default'] != names[-1]:
        errors.append('the coclass default interface must be the newest interface')
    seen_id, seen_name = {}, {}
    last_line = {}
    for m in t.members:
        if m.iface not in names:
            errors.append(f'line {m.line}: {m.name} in unknown interface {m.iface}')
        # members of one interface stand together, interfaces in their order
        if last_line and m.iface != list(last_line)[-1] and m.iface in last_line:
            errors.append(f'line {m.line}: the members of {m.iface} are not together')
        last_line[m.iface] = m.line
        if m.dispid in seen_id:
            errors.append(f'DISPID {m.dispid} of {m.name} is used by {seen_id[m.dispid]}')
        seen_id[m.dispid] = m.name
        key = m.name.lower()
        if key in seen_name:
            errors.append(f'{m.name} is declared twice')
        seen_name[key] = m.name
        if m.kind not in ('method', 'get', 'getput'):
            errors.append(f'{m.name}: unknown kind {m.kind}')
        if m.type not in TYPES and m.type not in enum_names:
            errors.append(f'{m.name}: unknown type {m.type}')
        if not m.russian or m.russian == '-':
            errors.append(f'{m.name}: no Russian name')
        if m.is_method:
            if m.type not in ('I4', 'BOOL', 'BSTR'):
                errors.append(f'{m.name}: a method gives I4, BOOL or BSTR')
            if m.type != 'I4' and not (m.has('input') or m.has('value')):
                errors.append(f'{m.name}: a {m.type} method needs input or value')
            for k in ('getter', 'setter', 'alias', 'byte', 'wide', 'typed', 'range', 'secretif',
                      'logtext'):
                if m.has(k):
                    errors.append(f'{m.name}: flag {k} is for properties')
        else:
            for k in ('input', 'engine', 'value', 'object'):
                if m.has(k):
                    errors.append(f'{m.name}: flag {k} is for methods')
            if m.has('setter') and m.kind != 'getput':
                errors.append(f'{m.name}: a read-only property has no setter')
            if (m.has('byte') or m.has('wide')) and m.type != 'I4':
                errors.append(f'{m.name}: byte and wide are I4 properties')
            if m.has('typed') and m.type not in enum_names:
                errors.append(f'{m.name}: typed is for enumeration properties')
            if (m.has('ignored') or m.has('const')) and any(
                    m.has(k) for k in ('getter', 'setter', 'alias', 'byte', 'wide', 'typed')):
                errors.append(f'{m.name}: an ignored or fixed property has no engine side')
        if sum(m.has(k) for k in ('secret', 'secretif', 'logtext', 'nolog')) > 1:
            errors.append(f'{m.name}: secret, secretif, logtext and nolog exclude each other')
        if (m.has('secretif') or m.has('logtext')) and (m.has('ignored') or m.has('const')):
            errors.append(f'{m.name}: secretif and logtext ask the engine')
        if m.has('const') and (m.flag('const') not in enum_names or m.type != 'BSTR'):
            errors.append(f'{m.name}: const names an enumeration and is a BSTR')
        if m.has('range'):
            lo, _, hi = m.flag('range').partition('..')
            if not (lo.lstrip('-').isdigit() and hi.lstrip('-').isdigit()):
                errors.append(f'{m.name}: bad range {m.flag("range")}')
    coclass_names = [c['name'] for c in t.coclasses]
    if len(set(coclass_names)) != len(coclass_names):
        errors.append('two coclasses have one name')
    for c in t.coclasses[1:]:
        if c['default'] not in [i['name'] for i in t.standalone]:
            errors.append(f"coclass {c['name']}: its interface {c['default']} must stand alone")
    for i in t.standalone:
        ms = [m for m in t.standalone_members if m.iface == i['name']]
        if len(ms) != i['methods'] or i['properties'] or i['readonly']:
            errors.append(f"{i['name']}: {len(ms)} methods; the interface must have {i['methods']} "
                          'and no properties')
        own = {}
        for m in ms:
            if m.dispid in own:
                errors.append(f'DISPID {m.dispid} of {m.name} is used by {own[m.dispid]}')
            own[m.dispid] = m.name
            if not m.is_method:
                errors.append(f'{m.name}: {i["name"]} has methods only')
            if m.type not in PARAM_TYPES or m.flags:
                errors.append(f'{m.name}: a result of a known type and no flags')
            if not m.russian or m.russian == '-':
                errors.append(f'{m.name}: no Russian name')
            for d, pname, ptype in m.params:
                if ptype not in PARAM_TYPES:
                    errors.append(f'{m.name}: parameter {pname} of unknown type {ptype}')
                if d == 'out' and ptype not in ('I4', 'BSTR'):
                    errors.append(f'{m.name}: out parameter {pname} must be I4 or BSTR')
    props = {m.name for m in t.members if not m.is_method}
    for m in t.members:
        if m.has('alias') and m.flag('alias') not in props:
            errors.append(f'{m.name}: alias of unknown property {m.flag("alias")}')
    try:
        encode_1251('\n'.join(m.russian for m in t.members + t.standalone_members))
        encode_1251('\n'.join(c['help'] for c in t.coclasses))
    except UnicodeEncodeError as e:
        errors.append(f'a Russian name has no Windows-1251 form: {e}')
    return errors


def encode_1251(s):
    return s.encode('cp1251')


# ---- IDL ------------------------------------------------------------------------------------

def idl_type(t, typ):
    return TYPES[typ][0] if typ in TYPES else typ


def idl_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def gen_idl(t):
    out = []
    w = out.append
    lib = t.library
    w('// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.')
    w('')
    w('import "oaidl.idl";')
    w('import "ocidl.idl";')
    w('')
    attrs = [f"uuid({lib['uuid'].strip('{}')})", f"version({lib['version']})",
             f"lcid({lib['lcid']})"]
    if lib['help']:
        attrs.append(f"helpstring({idl_string(lib['help'])})")
    attrs.append('control')
    w('[')
    w('  ' + ',\n  '.join(attrs))
    w(']')
    w(f"library {lib['name']}")
    w('{')
    w('  importlib("stdole2.tlb");')
    w('')
    for i in t.interfaces + t.standalone:
        w(f"  interface {i['name']};")
    w('')
    for name, uuid, help_ in t.enums:
        values = t.values[name]
        a = [f'uuid({uuid.strip("{}")})', 'v1_enum']
        if help_:
            a.append(f'helpstring({idl_string(help_)})')
        w(f"  [{', '.join(a)}]")
        # widl takes no help strings on enumeration values; the texts stay in the table.
        if values:
            body = ',\n'.join(f'    {v} = {num}' for v, num, _ in values)
            w(f'  typedef enum {name} {{\n{body}\n  }} {name};')
        else:
            w(f"  typedef enum {name} {{\n  }} {name};")
        w('')
    def interface_head(i):
        a = [f"uuid({i['uuid'].strip('{}')})", 'version(1.0)']
        if i['help']:
            a.append(f"helpstring({idl_string(i['help'])})")
        a += ['dual', 'oleautomation']
        w('  [')
        w('    ' + ',\n    '.join(a))
        w('  ]')
        w(f"  interface {i['name']} : {i['base']}")
        w('  {')

    for i in t.interfaces:
        interface_head(i)
        for m in (m for m in t.members if m.iface == i['name']):
            h = idl_string(m.russian)
            ty = idl_type(t, m.type)
            if m.is_method:
                if m.has('input'):
                    w(f'    [id({m.dispid}), helpstring({h})] HRESULT {m.name}([in] {ty} {m.param});')
                else:
                    w(f'    [id({m.dispid}), helpstring({h})] HRESULT {m.name}([out, retval] {ty}* {m.param});')
            else:
                w(f'    [propget, id({m.dispid}), helpstring({h})] HRESULT {m.name}([out, retval] {ty}* {m.param});')
                if m.kind == 'getput':
                    w(f'    [propput, id({m.dispid}), helpstring({h})] HRESULT {m.name}([in] {ty});')
        w('  };')
        w('')
    for i in t.standalone:
        interface_head(i)
        for m in (m for m in t.standalone_members if m.iface == i['name']):
            params = [f'[{d}] {param_idl_type(ptype, d)} {pname}' for d, pname, ptype in m.params]
            params.append(f'[out, retval] {PARAM_TYPES[m.type][0]}* {m.param}')
            w(f'    [id({m.dispid}), helpstring({idl_string(m.russian)})] HRESULT {m.name}({", ".join(params)});')
        w('  };')
        w('')
    for k, c in enumerate(t.coclasses):
        a = [f"uuid({c['uuid'].strip('{}')})"]
        if c['help']:
            a.append(f"helpstring({idl_string(c['help'])})")
        if k == 0:
            a.append('control')
        w(f"  [{', '.join(a)}]")
        w(f"  coclass {c['name']}")
        w('  {')
        listed = list(reversed(t.interfaces)) if k == 0 else [{'name': c['default']}]
        for n, i in enumerate(listed):
            w(f"    {'[default] ' if n == 0 else ''}interface {i['name']};")
        w('  };')
        w('')
    w('};')
    return '\n'.join(out) + '\n'


def param_idl_type(ptype, direction):
    ty = PARAM_TYPES[ptype][0]
    return ty + '*' if direction == 'out' else ty


def param_cpp(m):
    """The C++ parameter list of a standalone interface's method, its result last."""
    ps = [f'{PARAM_TYPES[ptype][1]}{"*" if d == "out" else ""} {pname}' for d, pname, ptype in m.params]
    ps.append(f'{PARAM_TYPES[m.type][1]}* {m.param}')
    return ', '.join(ps)


# ---- C++ ------------------------------------------------------------------------------------

def cpp_string(s):
    """A narrow literal of the Windows-1251 bytes, independent of the compiler's charset."""
    b = encode_1251(s)
    r = ''.join(chr(x) if 32 <= x < 127 and chr(x) not in '\\"?' else f'\\{x:03o}' for x in b)
    return '"' + r + '"'


def com_type(t, typ):
    return TYPES[typ][1] if typ in TYPES else 'tlb::' + typ


def engine_type(t, m):
    """The C++ type of the engine's field, getter result or setter argument for member m: the
    generated code accepts exactly this type, so that an engine member of another type does
    not compile."""
    if m.has('byte'):
        return 'uint8_t'
    if m.has('wide'):
        return 'int64_t'
    if m.has('typed'):
        return '::' + m.type  # the engine's enumeration of the same name
    return TYPES[m.type][3] if m.type in TYPES else 'int32_t'


def vartype(t, typ):
    # An enumeration-typed value is reported by the type information as VT_USERDEFINED.
    return TYPES[typ][2] if typ in TYPES else 29


def guid_struct(u):
    u = u.strip('{}')
    p = u.split('-')
    d4 = p[3] + p[4]
    b = ', '.join(f'0x{d4[i:i+2]}' for i in range(0, 16, 2))
    return f'{{0x{p[0]}, 0x{p[1]}, 0x{p[2]}, {{{b}}}}}'


def gen_guids(t):
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '#pragma once', '#include <windows.h>', '',
           'namespace tamok {']
    out.append(f"inline constexpr GUID kLibId = {guid_struct(t.library['uuid'])};")
    major, minor = t.library['version'].split('.')
    out.append(f'inline constexpr unsigned short kLibMajor = {int(major)};')
    out.append(f'inline constexpr unsigned short kLibMinor = {int(minor)};')
    out.append(f"inline constexpr LCID kLibLcid = {t.library['lcid']};")
    out.append(f"inline constexpr GUID kClsidTamok = {guid_struct(t.coclass['uuid'])};")
    out.append(f"inline constexpr const wchar_t* kClsidTamokText = L\"{t.coclass['uuid']}\";")
    out.append(f"inline constexpr const wchar_t* kLibIdText = L\"{t.library['uuid']}\";")
    out.append(f"inline constexpr const wchar_t* kLibVersionText = L\"{t.library['version']}\";")
    out.append(f"inline constexpr const char* kCoclassName = \"{t.coclass['name']}\";")
    out.append(f"inline constexpr const char* kCoclassHelp = {cpp_string(t.coclass['help'])};")
    out.append('// The eighteen dual interfaces, oldest first; one method table serves them all.')
    out.append(f'inline constexpr GUID kInterfaceIds[{len(t.interfaces)}] = {{')
    for i in t.interfaces:
        out.append(f"    {guid_struct(i['uuid'])},  // {i['name']}")
    out.append('};')
    out.append(f'inline constexpr const wchar_t* kInterfaceNames[{len(t.interfaces)}] = {{')
    out.append('    ' + ', '.join(f"L\"{i['name']}\"" for i in t.interfaces))
    out.append('};')
    for i in t.standalone:
        out.append(f"inline constexpr GUID kIID_{i['name']} = {guid_struct(i['uuid'])};")
    for c in t.coclasses[1:]:
        out.append(f"inline constexpr GUID kClsid{c['name']} = {guid_struct(c['uuid'])};")
        out.append(f"inline constexpr const char* kCoclass{c['name']}Name = \"{c['name']}\";")
        out.append(f"inline constexpr const char* kCoclass{c['name']}Help = {cpp_string(c['help'])};")
    out.append('}  // namespace tamok')
    return '\n'.join(out) + '\n'


def cpp_sig(t, m, kind):
    ty = com_type(t, m.type)
    if kind == 'method':
        if m.has('input'):
            return f'{m.name}({ty} {m.param})'
        return f'{m.name}({ty}* {m.param})'
    if kind == 'get':
        return f'get_{m.name}({ty}* Value)'
    return f'put_{m.name}({ty} Value)'


def entries(t):
    """(member, kind) in method-table order."""
    for m in t.members:
        if m.is_method:
            yield m, 'method'
        else:
            yield m, 'get'
            if m.kind == 'getput':
                yield m, 'put'


def gen_interfaces(t):
    """The C++ declarations of the enumerations and the eighteen interfaces, in namespace tlb
    (the engine has enumerations of the same names). The method-table order is the table's,
    the same order widl gives the type library."""
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '#pragma once',
           '#include <windows.h>',
           '#include <oaidl.h>',
           '// windows.h maps LoadImage to LoadImageW; here it is a member of ITamok48.',
           '#undef LoadImage',
           '',
           'namespace tlb {',
           '']
    for name, uuid, help_ in t.enums:
        vals = ', '.join(f'{v} = {num}' for v, num, _ in t.values[name])
        out.append(f'enum {name} : long {{ {vals} }};')
    out.append('')
    for i in t.interfaces:
        base = 'IDispatch' if i['base'] == 'IDispatch' else i['base']
        out.append(f"struct {i['name']} : public {base} {{")
        for m, k in ((m, k) for m, k in entries(t) if m.iface == i['name']):
            out.append(f'  virtual HRESULT STDMETHODCALLTYPE {cpp_sig(t, m, k)} = 0;')
        out.append('};')
        out.append('')
    for i in t.standalone:
        out.append(f"struct {i['name']} : public IDispatch {{")
        for m in (m for m in t.standalone_members if m.iface == i['name']):
            out.append(f'  virtual HRESULT STDMETHODCALLTYPE {m.name}({param_cpp(m)}) = 0;')
        out.append('};')
        out.append('')
    out.append('}  // namespace tlb')
    return '\n'.join(out) + '\n'


def gen_vtable(t):
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '// Included inside class TTamok: one override per entry of the ITamok48 method table.']
    for m, k in entries(t):
        out.append(f'HRESULT STDMETHODCALLTYPE {cpp_sig(t, m, k)} override;')
    return '\n'.join(out) + '\n'


def gen_relay(t):
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '// Included inside a class of the tests that derives from tlb::ITamok48 and has',
           '// Inner(): every entry of the method table passed on to the ITamok48 it gives.']
    for m, k in entries(t):
        call = m.name if k == 'method' else f'{k}_{m.name}'
        arg = m.param if k == 'method' else 'Value'
        out.append(f'HRESULT STDMETHODCALLTYPE {cpp_sig(t, m, k)} override '
                   f'{{ return Inner()->{call}({arg}); }}')
    return '\n'.join(out) + '\n'


STORE = {'BOOL': 'StoreBool', 'BSTR': 'StoreText', 'CY': 'StoreCurrency'}


def engine_read(t, m):
    """The expression reading member m's engine value (the engine is `e`)."""
    n = m.flag('alias') or m.name
    et = engine_type(t, m)
    if m.has('getter'):
        return f'engine_access::Value<{et}>(e.Get{n}())'
    return f'engine_access::Field<{et}>(e.{n})'


def engine_write(t, m):
    """The statement storing the COM value `Value` into member m's engine side."""
    n = m.flag('alias') or m.name
    et = engine_type(t, m)
    if m.has('setter'):
        fn = m.flag('setter') or f'Set{n}'
        return f'(e.*engine_access::Taking<{et}>(&TFiscalPrinter::{fn}))(conv::FromCom<{et}>(Value));'
    st = 'conv::' + STORE.get(m.type, 'StoreNumber')
    return f'{st}(engine_access::Field<{et}>(e.{n}), Value);'


def log_fn(t, typ):
    return 'conv::Log' + (typ if typ in TYPES else 'Enum')


def engine_names(t):
    """Every engine name the generated code uses."""
    names = set()
    for m in t.members:
        if m.is_method:
            if not m.has('object'):
                names.add(m.flag('engine') or m.name)
        elif not (m.has('ignored') or m.has('const')):
            n = m.flag('alias') or m.name
            names.add(f'Get{n}' if m.has('getter') else n)
            if m.has('setter'):
                names.add(m.flag('setter') or f'Set{n}')
    return sorted(names)


def undef_block(t):
    """windows.h maps some of these names to their A/W forms (SetComputerName, LoadImage); the
    engine is compiled without it, so here they must stay as they are."""
    out = ['// Engine names that windows.h would rename.']
    for n in engine_names(t):
        out.append(f'#ifdef {n}\n#undef {n}\n#endif')
    return '\n'.join(out)


def body_of(m, compute, out_stmt, log_value, log_name):
    """The common frame of an entry: the entry line, the work, the exit line, and last the out
    value, so that a failed call never leaves a value behind for the caller."""
    secret = 'true' if m.has('secret') else 'false'
    if m.has('secretif'):
        secret = f'e.{m.flag("secretif")}()'
    if m.has('logtext'):
        log_value = f'e.{m.flag("logtext")}()'
    lines = []
    if not m.has('nolog'):
        lines.append(f'    if (MethodLogOn()) LogEnter("{log_name}");')
    lines += [f'    {c}' for c in compute]
    if not m.has('nolog'):
        lines.append(f'    if (MethodLogOn()) LogResult("{log_name}", [&] {{ return {log_value}; }}, {secret});')
    if out_stmt:
        lines.append(f'    {out_stmt}')
    return '  return Guard([&] {\n' + '\n'.join(lines) + '\n  });'


def gen_forwarders(t):
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '// Every entry of the method table: the call log, the value conversions and the engine',
           '// call. Each member reaches the engine member named in the table directly, with the',
           '// type the table gives, so that an engine member renamed or of another type is a',
           '// compile error here.',
           '#include "automation/oleMain.h"',
           '',
           '#include <cstdint>',
           '#include <string>',
           '',
           '#include "automation/EngineAccess.h"',
           '',
           undef_block(t),
           '']
    for m, k in entries(t):
        sig = cpp_sig(t, m, k)
        ty = com_type(t, m.type)
        lf = log_fn(t, m.type)
        if k == 'method':
            p = m.param
            op = m.flag('engine') or m.name
            if m.has('input'):
                et = engine_type(t, m)
                body = ('  return Guard([&] {\n'
                        '    TFiscalPrinter& e = GetDriver();\n'
                        f'    (e.*engine_access::Taking<{et}>(&TFiscalPrinter::{op}))(conv::FromCom<{et}>({p}));\n'
                        '  });')
            else:
                if m.has('object'):
                    compute = [f'int32_t r = {m.flag("object")}();']
                    out_stmt, logv = f'*{p} = r;', 'conv::LogI4(r)'
                elif m.type == 'BSTR':
                    compute = ['TFiscalPrinter& e = GetDriver();',
                               f'std::string r = engine_access::Value<std::string>(e.{op}());',
                               'BSTR b = conv::ToCom<BSTR>(r);']
                    out_stmt, logv = f'*{p} = b;', 'r'
                elif m.type == 'BOOL':
                    compute = ['TFiscalPrinter& e = GetDriver();',
                               f'VARIANT_BOOL r = conv::ToCom<VARIANT_BOOL>(engine_access::Value<bool>(e.{op}()));']
                    out_stmt, logv = f'*{p} = r;', 'conv::LogBOOL(r)'
                else:
                    compute = ['TFiscalPrinter& e = GetDriver();',
                               f'int32_t r = engine_access::Value<int32_t>(e.{op}());']
                    out_stmt, logv = f'*{p} = r;', 'conv::LogI4(r)'
                body = f'  if (!{p}) return E_POINTER;\n' + body_of(m, compute, out_stmt, logv, m.name)
        elif k == 'get':
            if m.has('ignored'):
                compute = [f'{ty} v = conv::Empty<{ty}>();']
            elif m.has('const'):
                texts = '\r\n'.join(v[2] for v in t.values[m.flag('const')])
                compute = [f'{ty} v = conv::ToCom<BSTR>(std::string({cpp_string(texts)}));']
            else:
                compute = ['TFiscalPrinter& e = GetDriver();',
                           f'{ty} v = conv::ToCom<{ty}>({engine_read(t, m)});']
            body = '  if (!Value) return E_POINTER;\n' + body_of(
                m, compute, '*Value = v;', f'{lf}(v)', f'Get_{m.name}')
        else:
            if m.has('ignored'):
                compute = []
            else:
                store = engine_write(t, m)
                if m.has('range'):
                    lo, _, hi = m.flag('range').partition('..')
                    store = f'if (Value >= {lo} && Value <= {hi}) {store}'
                compute = ['TFiscalPrinter& e = GetDriver();', store]
            body = body_of(m, compute, None, f'{lf}(Value)', f'Set_{m.name}')
        out.append(f'HRESULT STDMETHODCALLTYPE TTamok::{sig} {{\n{body}\n}}')
    return '\n'.join(out) + '\n'


VT_NAMES = {'I4': 'VT_I4', 'BOOL': 'VT_BOOL', 'BSTR': 'VT_BSTR', 'CY': 'VT_CY', 'DATE': 'VT_DATE',
            'R8': 'VT_R8', 'UI4': 'VT_UI4'}


def gen_dispatch(t):
    """The switch over the DISPIDs behind TTamok::Invoke (see automation/FastDispatch.h)."""
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '#include "automation/oleMain.h"',
           '#include "automation/FastDispatch.h"',
           '',
           'HRESULT TTamok::FastInvoke(DISPID id, WORD flags, DISPPARAMS* p, VARIANT* r, EXCEPINFO* ex,',
           '                           UINT* argErr) {',
           '  (void)argErr;',
           '  switch (id) {']
    for m in sorted(t.members, key=lambda m: m.dispid):
        ty = com_type(t, m.type)
        vt = VT_NAMES.get(m.type, 'VT_I4')
        out.append(f'    case {m.dispid}:  // {m.name}')
        if m.is_method:
            if m.has('input'):
                out.append(f'      if (flags & DISPATCH_METHOD) return disp::Input<{ty}, {vt}>(p, r, argErr, ex, [this]({ty} v) {{ return {m.name}(v); }});')
            else:
                out.append(f'      if (flags & DISPATCH_METHOD) return disp::Get<{ty}, {vt}>(p, r, ex, [this]({ty}* v) {{ return {m.name}(v); }});')
        else:
            out.append(f'      if (flags & DISPATCH_PROPERTYGET) return disp::Get<{ty}, {vt}>(p, r, ex, [this]({ty}* v) {{ return get_{m.name}(v); }});')
            if m.kind == 'getput':
                out.append(f'      if (flags & DISPATCH_PROPERTYPUT) return disp::Put<{ty}, {vt}>(p, argErr, ex, [this]({ty} v) {{ return put_{m.name}(v); }});')
        out.append('      break;')
    out += ['    default:', '      break;', '  }', '  return disp::kFallback;', '}']
    return '\n'.join(out) + '\n'


def gen_members(t):
    out = ['// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.',
           '#include "automation/TamokMembers.h"',
           '',
           'namespace tamok {',
           f'const TMemberInfo kMembers[{len(t.members)}] = {{']
    for m in t.members:
        kind = {'method': 'kMethod', 'get': 'kReadOnly', 'getput': 'kReadWrite'}[m.kind]
        vt = 0 if m.is_method else vartype(t, m.type)
        out.append(f'    {{{m.dispid}, {cpp_string(m.name)}, {cpp_string(m.russian)}, '
                   f'TMemberKind::{kind}, {vt}, {1 if m.has("input") else 0}}},')
    out.append('};')
    out.append(f'const int kMemberCount = {len(t.members)};')
    for i in t.standalone:
        ms = [m for m in t.standalone_members if m.iface == i['name']]
        out.append(f"const TMemberInfo kMembers{i['name']}[{len(ms)}] = {{")
        for m in ms:
            out.append(f'    {{{m.dispid}, {cpp_string(m.name)}, {cpp_string(m.russian)}, '
                       f'TMemberKind::kMethod, 0, 0}},')
        out.append('};')
        out.append(f"const int kMemberCount{i['name']} = {len(ms)};")
    out.append('}  // namespace tamok')
    return '\n'.join(out) + '\n'


def gen_rc(t, tlb, bmp):
    lib = t.library
    major, minor = lib['version'].split('.')
    return f'''// Generated from automation/Tamok.tsv by automation/gen_tamok.py; do not edit.
#include <winver.h>
1 TYPELIB "{tlb}"
1 BITMAP "{bmp}"
1 VERSIONINFO
FILEVERSION {major},{minor},0,0
PRODUCTVERSION {major},{minor},0,0
FILEOS VOS__WINDOWS32
FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "041904E3"
    BEGIN
      VALUE "FileDescription", "Tamok fiscal register driver"
      VALUE "FileVersion", "{major}.{minor}.0.0"
      VALUE "InternalName", "Tamok"
      VALUE "OriginalFilename", "Tamok.dll"
      VALUE "ProductName", "Tamok"
      VALUE "ProductVersion", "{major}.{minor}.0.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0419, 1251
  END
END
'''


def gen_bitmap():
    """A 16x16 toolbox picture, 24 bits: a receipt on a grey field."""
    w = h = 16
    rows = []
    for y in range(h):
        row = b''
        for x in range(w):
            inside = 4 <= x <= 11 and 1 <= y <= 14
            line = inside and y % 3 == 0 and 5 <= x <= 10
            if line:
                px = (60, 60, 60)
            elif inside:
                px = (250, 250, 250)
            else:
                px = (192, 192, 192)
            row += bytes(px)
        rows.append(row)
    pixels = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def write_file(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('table')
    ap.add_argument('--check', action='store_true')
    ap.add_argument('--out')
    a = ap.parse_args()
    try:
        t = parse(a.table)
    except (TableError, ValueError) as e:
        print(f'gen_tamok: {e}', file=sys.stderr)
        return 1
    errors = check(t)
    if errors:
        for e in errors:
            print(f'gen_tamok: {e}', file=sys.stderr)
        return 1
    if a.check:
        nm = sum(1 for m in t.members if m.is_method)
        nro = sum(1 for m in t.members if m.kind == 'get')
        print(f'{len(t.interfaces)} interfaces, {len(t.members)} members: {nm} methods, '
              f'{len(t.members) - nm} properties ({nro} read-only)')
        for i in t.interfaces:
            print(f"  {i['name']}: {i['methods']} methods, {i['properties']} properties "
                  f"({i['readonly']} read-only)")
    if a.out:
        os.makedirs(a.out, exist_ok=True)
        out = lambda n, s: write_file(os.path.join(a.out, n),
                                            s if isinstance(s, bytes) else s.encode('utf-8'))
        out('Tamok.idl', gen_idl(t).encode('cp1251'))
        out('TamokGuids.h', gen_guids(t))
        out('TamokInterfaces.h', gen_interfaces(t))
        out('TamokVtable.inc', gen_vtable(t))
        out('TamokRelay.inc', gen_relay(t))
        out('TamokForwarders.cpp', gen_forwarders(t))
        out('TamokMembers.cpp', gen_members(t))
        out('TamokDispatch.cpp', gen_dispatch(t))
        here = os.path.abspath(a.out).replace('\\', '/')
        out('Tamok.rc', gen_rc(t, f'{here}/Tamok.tlb', f'{here}/Toolbox.bmp'))
        out('Toolbox.bmp', gen_bitmap())
    return 0


if __name__ == '__main__':
    sys.exit(main())
