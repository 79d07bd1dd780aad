#!/usr/bin/env python3
"""Tenders and bids of N categories x M items for size tests and the benchmark.

make_tender.py OUT_DIR N M [--formats x83,x84,d83,p83]

Writes OUT_DIR/tender.x83, bid.x84 (DA XML 3.3), tender.d83 (GAEB 90, CP850) and tender.p83
(GAEB 2000, Windows-1252) of one bill: categories 01..N, items 0001..M in each, every text
with umlauts, quantities and prices from a fixed rule, so item totals, category totals and
the bill's net total (printed) agree to the cent.
"""
import argparse
import pathlib
from decimal import Decimal, ROUND_HALF_UP

CENT = Decimal("0.01")


def item_values(c, i):
    qty = Decimal(10 + (c * 7 + i * 3) % 90) + Decimal((i % 4) * 250) / 1000
    up = Decimal(100 + (c * 13 + i * 17) % 900) / 100
    return qty, up, (qty * up).quantize(CENT, ROUND_HALF_UP)


def lengths(n, m):
    return max(2, len(str(n))), max(4, len(str(m)))


def x83(n, m, bid):
    cl, il = lengths(n, m)
    phase = "84" if bid else "83"
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           f'<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA{phase}/3.3">\n',
           '<GAEBInfo><Version>3.3</Version><VersDate>2021-05</VersDate><Date>2026-12-01</Date></GAEBInfo>\n',
           '<PrjInfo><NamePrj>Größenprobe</NamePrj></PrjInfo>\n',
           f'<Award><DP>{phase}</DP><AwardInfo><Cur>EUR</Cur></AwardInfo>\n']
    if bid:
        out.append('<CTR><Address><Name1>Bieter Müller GmbH</Name1><Street>Weg 1</Street>'
                   '<PCode>99999</PCode><City>Köln</City></Address></CTR>\n')
    out.append('<BoQ ID="B1"><BoQInfo><Name>LV</Name>')
    if not bid:
        out.append('<LblBoQ>Prüfbill</LblBoQ><OutlCompl>AllTxt</OutlCompl>')
    out.append(f'<BoQBkdn><Type>BoQLevel</Type><Length>{cl}</Length><Num>Yes</Num></BoQBkdn>'
               f'<BoQBkdn><Type>Item</Type><Length>{il}</Length><Num>Yes</Num></BoQBkdn>')
    totals = [sum((item_values(c, i)[2] for i in range(1, m + 1)), Decimal(0)) for c in range(1, n + 1)]
    net = sum(totals, Decimal(0))
    if bid:
        out.append(f'<Totals><Total>{net}</Total></Totals>')
    out.append('</BoQInfo><BoQBody>\n')
    for c in range(1, n + 1):
        cn = str(c).zfill(cl)
        out.append(f'<BoQCtgy ID="C{cn}" RNoPart="{cn}">')
        if not bid:
            out.append(f'<LblTx><p><span>Titel {c} Straßenbau</span></p></LblTx>')
        out.append('<BoQBody><Itemlist>\n')
        for i in range(1, m + 1):
            inum = str(i).zfill(il)
            qty, up, it = item_values(c, i)
            out.append(f'<Item ID="I{cn}{inum}" RNoPart="{inum}">')
            if bid:
                out.append(f'<UP>{up}</UP><IT>{it}</IT>')
            else:
                out.append(f'<Qty>{qty:.3f}</Qty><QU>m2</QU><Description><CompleteText><DetailTxt><Text>'
                           f'<p><span>Pflaster {c}.{i} verlegen, Fugen füllen, Flächen säubern und '
                           f'Überstände abschneiden.</span></p></Text></DetailTxt><OutlineText><OutlTxt>'
                           f'<TextOutlTxt><p><span>Pflaster {c}.{i} (Größe B)</span></p></TextOutlTxt>'
                           f'</OutlTxt></OutlineText></CompleteText></Description>')
            out.append('</Item>\n')
        out.append('</Itemlist></BoQBody>')
        if bid:
            out.append(f'<Totals><Total>{totals[c - 1]}</Total></Totals>')
        out.append('</BoQCtgy>\n')
    out.append('</BoQBody></BoQ></Award></GAEB>\n')
    return "".join(out), net


def record(text, number):
    return (text.ljust(74)[:74] + str(number).zfill(6) + "\r\n")


def d83(n, m):
    cl, il = lengths(n, m)
    if cl + il > 9:
        raise SystemExit("GAEB 90 ordinal numbers have 9 columns; N and M are too large")
    mask = ("1" * cl + "P" * il).ljust(9, "0")
    lines = [f"00        83L{'GROESSE':<15}{'':<34}{mask}90 "[:74], "01Prüfbill", "08EUR   Euro"]
    for c in range(1, n + 1):
        cn = str(c).zfill(cl)
        lines += [f"11{cn:<9}N    Titel", f"12Titel {c} Straßenbau"]
        for i in range(1, m + 1):
            qty, _, _ = item_values(c, i)
            oz = (cn + str(i).zfill(il)).ljust(9)
            lines += [f"21{oz}NNN         {int(qty * 1000):011d}m2  ", f"25Pflaster {c}.{i} (Größe B)",
                      f"26   Pflaster {c}.{i} verlegen, Fugen füllen."]
        lines.append(f"31{cn}")
    lines.append("99" + " " * 67 + str(n * m).zfill(5))
    return "".join(record(t, k + 1) for k, t in enumerate(lines)).encode("cp850")


def p83(n, m):
    cl, il = lengths(n, m)
    out = ["#begin[GAEB]", " #begin[GAEBInfo]", "  [Version]1.2[end]", "  [Zeichensatz]ANSI[end]",
           " #end[GAEBInfo]", " #begin[Vergabe]", "  [DP]83[end]", "  #begin[LV]", "   #begin[LVInfo]",
           "    [Bez]Prüfbill[end]",
           f"    #begin[LVGlied]", "     [Typ]LVStufe[end]", f"     [Laenge]{cl}[end]", "    #end[LVGlied]",
           f"    #begin[LVGlied]", "     [Typ]Position[end]", f"     [Laenge]{il}[end]", "    #end[LVGlied]",
           "   #end[LVInfo]"]
    for c in range(1, n + 1):
        cn = str(c).zfill(cl)
        out += ["   #begin[LVBereich]", f"    [OZ]{cn}[end]", f"    [Bez]Titel {c} Straßenbau[end]"]
        for i in range(1, m + 1):
            qty, _, _ = item_values(c, i)
            out += ["    #begin[Position]", f"     [OZ]{cn}{str(i).zfill(il)}[end]",
                    f"     [Menge]{str(qty).replace('.', ',')}[end]", "     [ME]m2[end]",
                    "     #begin[Beschreibung]", f"      [Kurztext]Pflaster {c}.{i} (Größe B)[end]",
                    "     #end[Beschreibung]", "    #end[Position]"]
        out.append("   #end[LVBereich]")
    out += ["  #end[LV]", " #end[Vergabe]", "#end[GAEB]"]
    return ("\r\n".join(out) + "\r\n").encode("cp1252")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("n", type=int)
    parser.add_argument("m", type=int)
    parser.add_argument("--formats", default="x83,x84,d83,p83")
    args = parser.parse_args()
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    formats = args.formats.split(",")
    net = None
    if "x83" in formats:
        text, net = x83(args.n, args.m, False)
        (out / "tender.x83").write_text(text, encoding="utf-8")
    if "x84" in formats:
        text, net = x83(args.n, args.m, True)
        (out / "bid.x84").write_text(text, encoding="utf-8")
    if "d83" in formats:
        (out / "tender.d83").write_bytes(d83(args.n, args.m))
    if "p83" in formats:
        (out / "tender.p83").write_bytes(p83(args.n, args.m))
    if net is not None:
        print(f"net total {net}")


if __name__ == "__main__":
    main()
