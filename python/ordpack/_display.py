"""How traces and steps show in a notebook (Jupyter's ``_repr_html_``): a
trace and a decoder trace as tables with the columns of ``ordtrace --tsv``,
and one step as the worked figure of the ``ordtrace --html`` page, drawn by
the page's own C++. (A comparison's answer shows itself: _compare.py.)"""

import html
import re
from typing import Any, Callable, Iterable, Iterator, List, Optional, Sequence, Tuple

from ._compare import _COLUMN_OF, _NOTATION
from ._ordpack import END_OF_STREAM, _page_style, _worked_step

# A table shows at most this many records, then says how many it left out:
# a notebook cell that prints a whole file's trace is unreadable and slow.
SHOWN_RECORDS = 200

def symbol_cell(value: int) -> str:
    """A symbol as ordtrace writes it: 'a', 0x0A or END_OF_STREAM."""
    if value == END_OF_STREAM:
        return "END_OF_STREAM"
    if 0x20 <= value <= 0x7E:
        return f"'{chr(value)}'"
    return f"0x{value:02X}"


def cell(column: str, value: Any) -> str:
    """A record's field as its cell in ``ordtrace --tsv``."""
    notation = _NOTATION.get(column)
    if isinstance(value, bool):
        return "halved" if value else ""
    if notation == "symbol":
        return symbol_cell(value)
    if notation == "hex4":
        return f"{value:04X}"
    if isinstance(value, float):
        return f"{value:.3f}"
    return str(value)


def table(
    records: Iterable[Any], caption: str, after: Callable[[], Sequence[Tuple[str, str]]] = tuple
) -> str:
    """Records (named tuples) as an HTML table, at most SHOWN_RECORDS rows;
    after() gives the (label, value) rows below them, such as the
    termination, once the records have all been read."""
    rows: List[str] = []
    header: Optional[List[str]] = None
    left_out = 0
    for record in records:
        if header is None:
            header = [_COLUMN_OF.get(name, name) for name in record._fields]
        if len(rows) >= SHOWN_RECORDS:
            left_out += 1
            continue
        cells = "".join(
            f"<td>{html.escape(cell(column, value))}</td>" for column, value in zip(header, record)
        )
        rows.append(f"<tr>{cells}</tr>")
    header = header or ["pos"]
    parts = [
        '<table class="ordpack-trace" style="font-family:monospace;font-size:12px">',
        f"<caption style=\"text-align:left\">{html.escape(caption)}</caption>",
        "<thead><tr>" + "".join(f"<th>{html.escape(c)}</th>" for c in header) + "</tr></thead>",
        "<tbody>" + "".join(rows) + "</tbody>",
    ]
    notes = []
    if left_out:
        notes.append(("", f"... and {left_out} more records"))
    notes.extend(after())
    for label, value in notes:
        parts.append(
            f'<tr><td colspan="2">{html.escape(label)}</td>'
            f'<td colspan="{max(1, len(header) - 2)}">{html.escape(value)}</td></tr>'
        )
    parts.append("</table>")
    return "".join(parts)


def trace_html(trace: Any, size: int) -> str:
    """An encoder's trace, with the termination and the fill below it."""
    return table(
        trace,
        f"ordpack.trace of {size} bytes",
        lambda: [("termination", trace.termination or ""), ("fill", trace.fill or "")],
    )


def decoder_trace_html(trace: Any, size: int) -> str:
    """A decoder's trace up to the end or the refusal, with the verdict below it."""

    def until_refused() -> Iterator[Any]:
        try:
            yield from trace
        except ValueError:  # CorruptStreamError: the verdict below says why
            pass

    def verdict() -> List[Tuple[str, str]]:
        end = trace.end or {}
        return [("stream", f"{end.get('verdict', '')}: {end.get('reason', '')}")]

    return table(until_refused(), f"ordpack.trace_decoder of a {size}-byte stream", verdict)


def scoped_style(css: str, scope: str) -> str:
    """The page's style sheet with every rule limited to the element of
    class `scope`, so that a figure in a notebook leaves the notebook's own
    look alone; the page's body rule applies to that element."""
    out = []
    at = 0
    for match in re.finditer(r"(@media[^{]*\{)|([^{}]+)\{([^{}]*)\}|\}", css):
        if match.start() != at:
            raise ValueError(f"the page's style sheet has an unexpected rule at {at}")
        at = match.end()
        if match.group(2) is None:
            out.append(match.group(0))
            continue
        selectors = []
        for selector in match.group(2).split(","):
            selector = selector.strip()
            if selector == "body":
                selectors.append(f".{scope}")
            else:
                selectors.append(f".{scope} {selector}")
        out.append(",".join(selectors) + "{" + match.group(3) + "}")
    return "".join(out)


class WorkedStep:
    """One step of the coding of data, shown in a notebook as the worked
    figure of the ``ordtrace --html`` page: the row, the narrowing with its
    numbers, the bits, the interval as a binary fraction and the decoder
    finding the symbol back. ``html`` is the figure with its style sheet."""

    __slots__ = ("position", "html")

    def __init__(self, data, position: int) -> None:
        self.position = position
        figure = _worked_step(data, position)
        self.html = (
            f"<style>{scoped_style(_page_style(), 'ordpack-figure')}</style>"
            f'<div class="ordpack-figure">{figure}</div>'
        )

    def _repr_html_(self) -> str:
        return self.html

    def __repr__(self) -> str:
        return f"<ordpack.WorkedStep at position {self.position}>"


def worked_step(data, position: int) -> WorkedStep:
    """The step that codes data[position] (or END_OF_STREAM, at position
    len(data)), as the page's worked figure; a notebook shows it."""
    if position < 0:
        raise IndexError(f"position {position} is negative")
    return WorkedStep(data, position)
