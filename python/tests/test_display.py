"""What a notebook shows (_repr_html_): traces and decoder traces as tables
of ordtrace's cells, a comparison's answer, and a step as the page's worked
figure with the decoder's side right."""

import html
import re
from html.parser import HTMLParser

import pytest

import ordpack
from conftest import SAMPLES


class _Cells(HTMLParser):
    """The text of every table row, as lists of cells."""

    def __init__(self):
        super().__init__()
        self.rows = []
        self._cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self._cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self.rows[-1].append(self._cell)
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data


def _rows(text):
    parser = _Cells()
    parser.feed(text)
    return parser.rows


@pytest.mark.parametrize("name", ["empty", "abc", "text", "zero run"])
def test_a_trace_shows_ordtraces_cells(name, run_program):
    data = SAMPLES[name]
    lines = run_program("ordtrace", data, "--tsv").decode().split("\n")
    expected = [line.split("\t") for line in lines[: len(data) + 2]]
    trace = ordpack.trace(data)
    rows = _rows(trace._repr_html_())
    shown = min(len(data) + 1, 200)
    assert rows[: shown + 1] == expected[: shown + 1]
    after = rows[shown + 1 :]
    if len(data) + 1 > 200:
        assert after[0] == ["", f"... and {len(data) + 1 - 200} more records"]
        after = after[1:]
    t = ordpack.trace(data)
    list(t)
    assert after == [["termination", t.termination], ["fill", t.fill]]
    # Showing it did not use the trace up.
    assert next(trace).position == 0


def test_a_decoder_trace_shows_its_records_and_verdict(run_program):
    data = SAMPLES["abc"]
    stream = ordpack.compress(data)
    rows = _rows(ordpack.trace_decoder(stream)._repr_html_())
    tsv = run_program("ordtrace", run_program("ordpack", data), "--decoder", "--tsv")
    assert rows[:5] == [line.split("\t") for line in tsv.decode().split("\n")[:5]]
    assert rows[5][0] == "stream" and rows[5][1].startswith("accepted")
    # A cut stream: the records up to the refusal, then why.
    cut = _rows(ordpack.trace_decoder(stream[:3])._repr_html_())
    assert [row[0] for row in cut[1:-1]] == [str(r.position) for r in _until_refused(stream[:3])]
    assert cut[-1][0] == "stream" and cut[-1][1].startswith("cut: ")


def _until_refused(stream):
    records = []
    try:
        records.extend(ordpack.trace_decoder(stream))
    except ordpack.CorruptStreamError:
        pass
    return records


def test_a_difference_shows_the_cells_that_differ_escaped():
    data = b"a<b<c"
    records = [r._asdict() for r in ordpack.trace(data)]
    records[1]["symbol"] = ord(">")
    difference = ordpack.compare(data, records)
    shown = difference._repr_html_()
    assert html.escape(difference.line) in shown
    rows = _rows(shown)
    assert rows[0] == ["field", "ours", "theirs"]
    assert rows[1:] == [[f, difference.ours[f], difference.theirs[f]] for f in difference.fields]
    assert ["sym", "'<'", "62"] in rows
    assert "'<'" not in shown and html.escape("'<'") in shown
    assert html.escape(difference.explanation) in shown


def _figure_numbers(figure):
    """The decoder's code value, target, the bits it reads and the code
    value after, as the figure states them."""
    code = re.search(r"code   = ([0-9A-F]{4}) ", figure).group(1)
    target = re.search(r"= (\d+)</p>\n<p>It looks the target up", figure).group(1)
    read = re.search(r'reading the stream bits <span class="mono">([01]+)</span>', figure)
    after = re.search(r"which becomes ([0-9A-F]{4})\.", figure)
    return code, int(target), read and read.group(1), after and after.group(1)


# Steps of each kind: the first, one that owes bits, one that pays them,
# one after a halving, the last byte and END_OF_STREAM.
def _kinds(data):
    records = list(ordpack.trace(data))
    chosen = {0, len(records) - 2, len(records) - 1}
    for test in (lambda r: r.owed > 0, lambda r: r.paid > 0, lambda r: r.halved):
        chosen.update([r.position for r in records if test(r)][:1])
    return sorted(p for p in chosen if p >= 0)


@pytest.mark.parametrize("name", ["one byte", "abc", "text", "zero run", "noise"])
def test_a_worked_step_has_the_decoders_numbers(name):
    data = SAMPLES[name]
    stream = ordpack.compress(data)
    decoded = list(ordpack.trace_decoder(stream))
    for position in _kinds(data):
        figure = ordpack.worked_step(data, position).html
        record = decoded[position]
        code, target, read, after = _figure_numbers(figure)
        assert (code, target) == (f"{record.code:04X}", record.target), position
        assert read == (record.read or None), position
        if read and position + 1 < len(decoded):
            assert after == f"{record.code_after:04X}", position


def test_the_first_step_is_the_pages_figure(tmp_path, run_program):
    data = b"abracadabra abracadabra"
    run_program("ordtrace", data, "--html", str(tmp_path / "page.html"))
    page = (tmp_path / "page.html").read_text()
    figure = ordpack.worked_step(data, 0).html
    # The heading is the caller's: the page's also says why it works this step.
    inner = figure[figure.index("</h3>") : figure.rindex("</div>")]
    assert figure.index('<div class="worked"') < figure.index("</h3>")
    assert inner in page


def test_a_worked_step_keeps_its_style_to_itself():
    shown = ordpack.worked_step(b"abc", 1)._repr_html_()
    style = shown[len("<style>") : shown.index("</style>")]
    rules = re.sub(r"@media[^{]*\{", "", style).replace("}}", "}")
    selectors = [s.strip() for rule in re.findall(r"([^{}]+)\{", rules) for s in rule.split(",")]
    assert selectors and all(s.startswith(".ordpack-figure") for s in selectors)
    assert '<div class="ordpack-figure">' in shown


@pytest.mark.parametrize("position", [-1, 4])
def test_a_step_outside_the_input_is_refused(position):
    with pytest.raises(IndexError):
        ordpack.worked_step(b"abc", position)
