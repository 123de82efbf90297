"""ordpack.check_coder and check_decoder: the learner's coder with each of
its mistakes, ordpack's own decoder, and functions that raise."""

import sys
from pathlib import Path

import pytest

import ordpack

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "test_support"))
import learner_coder  # noqa: E402


def test_the_correct_coder_passes_every_case():
    for encode in (learner_coder.stream, lambda data: learner_coder.records(data)[::-1]):
        report = ordpack.check_coder(encode)
        assert report.status == 0 and report.failed == 0
        assert [r.line for r in report] == [f"same {r.name}" for r in report]
        assert str(report).endswith(f"\n{len(report)} passed, 0 failed")


@pytest.mark.parametrize("mistake", sorted(learner_coder.MISTAKES))
@pytest.mark.parametrize("with_records", [False, True], ids=["stream", "records"])
def test_every_mistake_fails_a_case_with_its_difference(mistake, with_records):
    def encode(data):
        records, stream = learner_coder.records(data, mistake)
        return (stream, records) if with_records else stream

    report = ordpack.check_coder(encode)
    assert report.status == 1
    failing = [r for r in report if not r.passed]
    assert failing
    for r in failing:
        assert r.outcome == "differ"
        assert r.line == f"differ {r.name}: {r.difference.line}"
        assert str(r.difference) == r.explanation
        assert r.difference.fields
    assert report.failed == len(failing)


def test_records_name_the_field_where_the_stream_names_bits():
    def encode(data):
        records, stream = learner_coder.records(data, "halving-floor")
        return stream, records

    halving = {r.name: r for r in ordpack.check_coder(encode)}["halving"]
    assert halving.difference.position == 16127
    assert halving.difference.fields[0] == "total"
    assert halving.difference.ours["total"] == "8320"
    assert halving.difference.theirs["total"] == "8065"


def test_an_encoder_that_raises_fails_every_case_and_the_others_run():
    def encode(data):
        if not data:
            raise RuntimeError("nothing to code")
        return learner_coder.stream(data)

    report = ordpack.check_coder(encode)
    assert report.status == 2
    assert report[0].line == "failed empty: raised RuntimeError: nothing to code"
    assert report[0].difference is None
    assert all(r.passed for r in report[1:])


def _refusing(decode):
    """A decoder that raises where decode gives None."""

    def run(stream):
        restored = decode(stream)
        if restored is None:
            raise ValueError("the stream ends before END_OF_STREAM")
        return restored

    return run


def test_decoders_restore_our_streams_and_refuse_the_damaged_ones():
    report = ordpack.check_decoder(ordpack.decompress)
    assert report.status == 0 and report.passed == len(report)
    names = [r.name for r in report]
    assert names[: len(ordpack.check_coder(learner_coder.stream))] == [
        r.name for r in ordpack.check_coder(learner_coder.stream)
    ]
    # The learner's decoder sees only that its bits run out.
    careless = {r.name: r for r in ordpack.check_decoder(_refusing(learner_coder.decoded_bytes))}
    assert careless["fill-not-zero"].line == (
        "differ fill-not-zero: accepted a stream that ours refuses as damaged"
    )
    assert careless["byte-after-the-end"].outcome == "differ"
    assert careless["cut-in-the-middle"].passed and careless["text"].passed
    wrong_target = ordpack.check_decoder(
        _refusing(lambda s: learner_coder.decoded_bytes(s, "target-without-minus-one"))
    )
    assert {r.name: r for r in wrong_target}["random"].line.startswith(
        "differ random: restored 1094 byte(s), ours 4096; the first that differs is byte 1093"
    )


def test_the_report_shows_as_a_table_in_a_notebook():
    report = ordpack.check_coder(lambda data: learner_coder.stream(data, "owed-after-termination"))
    page = report._repr_html_()
    assert page.count("<tr>") == len(report) + 1
    assert "<code>owed-bits</code>" in page and "differ at symbol 42: bits" in page
    assert f"{report.passed} passed, {report.failed} failed" in page
