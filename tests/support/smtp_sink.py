"""A small SMTP server on loopback for the mail tests (aiosmtpd).

Usage: smtp_sink.py FOLDER MODE [USER PASSWORD]
MODE is "none", "starttls" or "tls"; the certificate and key are
FOLDER/cert.pem and FOLDER/key.pem. With USER and PASSWORD the server offers
AUTH PLAIN/LOGIN and accepts only that login. Every connection appends a line
to FOLDER/connections; every mail is kept as FOLDER/mail-N.eml (the data as
received) with FOLDER/mail-N.rcpt (its recipients, one a line). When it is
ready the server writes its port to FOLDER/port and runs until killed.
"""
import asyncio
import os
import signal
import socket
import ssl
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

warnings.simplefilter("ignore")
folder, mode = sys.argv[1], sys.argv[2]
user = sys.argv[3].encode() if len(sys.argv) > 4 else None
password = sys.argv[4].encode() if len(sys.argv) > 4 else None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(folder, "mail-%d" % self.count)
        with open(base + ".rcpt", "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)


class CountingSMTP(SMTP):
    def connection_made(self, transport):
        # STARTTLS hands the upgraded transport in again: one connection.
        if getattr(self, "counted", False):
            return super().connection_made(transport)
        self.counted = True
        with open(os.path.join(folder, "connections"), "a") as f:
            f.write("connection\n")
        super().connection_made(transport)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))


class SinkController(Controller):
    def factory(self):
        options = dict(
            enable_SMTPUTF8=True,
            authenticator=authenticator if user is not None else None,
            auth_required=user is not None,
            auth_require_tls=True,
        )
        if mode == "starttls":
            options.update(tls_context=context, require_starttls=True)
        return CountingSMTP(self.handler, **options)


port = free_port()
controller = SinkController(
    Handler(), hostname="127.0.0.1", port=port, ssl_context=context if mode == "tls" else None
)
if mode == "tls":
    # The controller's own readiness check speaks plain SMTP; over TLS it
    # would wait for its time-out, so the listening socket is checked here.
    controller.ready_timeout = 1.0
try:
    controller.start()
except Exception:
    if mode != "tls":
        raise
# The controller's readiness check is not a connection of the program's.
if os.path.exists(os.path.join(folder, "connections")):
    os.remove(os.path.join(folder, "connections"))
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(port))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
signal.sigwait([signal.SIGTERM, signal.SIGINT])
controller.stop()
