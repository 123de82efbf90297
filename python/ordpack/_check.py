"""ordpack.check_coder and check_decoder: someone's coder run on the table
of cases of ``ordtrace --check-coder`` and ``--check-decoder``
(docs/check-your-coder.md), with the same verdicts."""

import html
from typing import Any, Callable, NamedTuple, Optional, Tuple

from ._compare import Difference, _trace_text
from ._ordpack import _check_case, _check_cases

_OUTCOMES = ("same", "differ", "failed")


class CaseResult(NamedTuple):
    """What their coder did with one case."""

    name: str
    """The case's name, as ordtrace names it: "halving"."""
    outcome: str
    """"same", "differ", or "failed" when their function raised."""
    line: str
    """The line ``ordtrace --check-coder`` prints for the case."""
    why: str
    """What the case holds and the mistakes it catches."""
    difference: Optional[Difference]
    """For an encoder case that differs: the comparison of their trace when it
    differs, else of their stream; None otherwise."""
    explanation: str
    """The whole answer for a person, as ``-v`` prints it ("" for same)."""

    @property
    def passed(self) -> bool:
        return self.outcome == "same"


class CheckReport(tuple):
    """Every case's result, in the table's order. Prints as ordtrace does;
    in a notebook it shows as a table."""

    @property
    def passed(self) -> int:
        return sum(r.passed for r in self)

    @property
    def failed(self) -> int:
        return len(self) - self.passed

    @property
    def status(self) -> int:
        """ordtrace's status: 0 all same, 1 one differs, 2 one failed."""
        outcomes = {r.outcome for r in self}
        return 2 if "failed" in outcomes else 1 if "differ" in outcomes else 0

    def __str__(self) -> str:
        lines = [r.line for r in self]
        lines.append(f"{self.passed} passed, {self.failed} failed")
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        rows = []
        for r in self:
            answer = r.line.split(": ", 1)[1] if ": " in r.line else ""
            colour = "#1a7f37" if r.passed else "#cf222e"
            rows.append(
                f"<tr><td><code>{html.escape(r.name)}</code></td>"
                f'<td style="color:{colour}">{r.outcome}</td>'
                f"<td>{html.escape(answer)}</td>"
                f'<td style="text-align:left">{html.escape(r.why)}</td></tr>'
            )
        return (
            "<table><thead><tr><th>case</th><th>result</th><th>answer</th><th>why it is there</th>"
            "</tr></thead><tbody>" + "".join(rows) + "</tbody></table>"
            f"<p>{self.passed} passed, {self.failed} failed</p>"
        )


def _difference(comparison: Any) -> Optional[Difference]:
    if comparison is None:
        return None
    _, position, fields, ours, theirs, _, explanation, _ = comparison
    return Difference(position, fields, dict(zip(fields, ours)), dict(zip(fields, theirs)),
                      explanation)


def _raised(name: str, error: BaseException) -> Tuple[int, str, str, None]:
    line = f"failed {name}: raised {type(error).__name__}: {error}"
    return 2, line, line + "\n", None


def check_coder(encode: Callable[[bytes], Any]) -> CheckReport:
    """Run their encoder on every case and compare it with ours.

    encode takes the input (bytes) and returns the stream (bytes-like), or
    a pair (stream, records) whose records, compared first, name the step
    that went wrong: the text of a trace (str) or an iterable of dicts or
    named tuples, as ordpack.compare takes them. An exception fails the case
    with its message; the other cases still run.
    """
    results = []
    for index, (name, why, data) in enumerate(_check_cases(False)):
        try:
            answer = encode(data)
            stream, trace = answer if isinstance(answer, tuple) else (answer, None)
            if trace is not None:
                trace = trace.encode() if isinstance(trace, str) else _trace_text(trace)
            verdict = _check_case(False, index, False, bytes(stream), trace)
        except Exception as error:  # their code's, whatever it is
            verdict = _raised(name, error)
        outcome, line, explanation, comparison = verdict
        results.append(
            CaseResult(name, _OUTCOMES[outcome], line, why, _difference(comparison), explanation)
        )
    return CheckReport(results)


def check_decoder(decode: Callable[[bytes], Any]) -> CheckReport:
    """Run their decoder on our stream of every case and on damaged ones.

    decode takes a stream (bytes) and returns the bytes it restores, or
    raises an exception (any) to refuse the stream. It must restore our
    streams exactly and refuse the damaged ones, as ordpack.decompress
    does.
    """
    results = []
    for index, (name, why, stream) in enumerate(_check_cases(True)):
        try:
            restored = decode(stream)
        except Exception:  # a refusal, right for a damaged stream
            verdict = _check_case(True, index, False, b"", None)
        else:
            try:
                verdict = _check_case(True, index, True, bytes(restored), None)
            except TypeError as error:
                verdict = _raised(name, error)
        outcome, line, explanation, _ = verdict
        results.append(CaseResult(name, _OUTCOMES[outcome], line, why, None, explanation))
    return CheckReport(results)
