#!/usr/bin/python3
"""Reads .eml files with Python's standard email package and prints what it sees as JSON: the
decoded headers, the MIME tree, the text and HTML bodies, every leaf part, and every defect."""
import base64
import json
import sys
from email.utils import getaddresses
from email import policy
from email.parser import BytesParser

ADDRESS_HEADERS = ["from", "to", "cc", "reply-to"]
# Not address headers to the email package: read with its address-list parser.
RECEIPT_HEADERS = ["disposition-notification-to", "return-receipt-to"]
TEXT_HEADERS = ["subject", "message-id", "in-reply-to", "references", "x-mailer", "x-priority", "importance",
                "mime-version"]


def tree(part):
    if part.is_multipart():
        return part.get_content_type() + "(" + ",".join(tree(p) for p in part.iter_parts()) + ")"
    return part.get_content_type()


def defects_of(message):
    found = [type(d).__name__ for d in message.defects]
    for name, value in message.items():
        found += [name + ": " + type(d).__name__ + ": " + str(d) for d in getattr(value, "defects", ())]
    return found


def describe(path):
    with open(path, "rb") as handle:
        message = BytesParser(policy=policy.default).parse(handle)
    result = {"headerNames": [name for name, _ in message.items()], "defects": []}
    for name in ADDRESS_HEADERS:
        header = message[name]
        if header is not None:
            result[name] = [[a.display_name, a.addr_spec] for a in header.addresses]
            result[name + ":groups"] = [g.display_name for g in header.groups if g.display_name]
    for name in RECEIPT_HEADERS:
        if message[name] is not None:
            result[name] = [list(pair) for pair in getaddresses([str(message[name])])]
    for name in TEXT_HEADERS:
        if message[name] is not None:
            result[name] = str(message[name])
    if message["date"] is not None and message["date"].datetime is not None:
        result["date"] = message["date"].datetime.timestamp()
    result["tree"] = tree(message)
    for kind in ("plain", "html"):
        body = message.get_body(preferencelist=(kind,))
        result[kind] = body.get_content() if body is not None and body.get_content_type() == "text/" + kind else None
    parts = []
    for part in message.walk():
        result["defects"] += defects_of(part)
        if part.is_multipart():
            continue
        disposition = part["content-disposition"]
        parts.append({
            "type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "transferEncoding": part.get("content-transfer-encoding"),
            "disposition": part.get_content_disposition(),
            "filename": disposition.params.get("filename") if disposition is not None else None,
            "name": part["content-type"].params.get("name"),
            "contentId": part.get("content-id"),
            "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
        })
    result["parts"] = parts
    return result


if __name__ == "__main__":
    json.dump([describe(path) for path in sys.argv[1:]], sys.stdout, ensure_ascii=False)
