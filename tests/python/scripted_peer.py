"""A peer that speaks the Qor framing from a script, for replies that the test
server would never send: on a thread of the test process it accepts one
client, lets it log in, answers its first request with the bytes it was
given, and records every frame the client sends after that until the client
closes.  The client runs in an interpreter of its own (run_isolated), so that
a crash fails the test instead of ending the run."""
import socket
import threading

import qor_wire


def response_frame(reply: bytes) -> bytes:
    """A packed qor.Response as the one frame of a client reply."""
    return qor_wire.header(qor_wire.TYPE_RESPONSE, qor_wire.TAG_CLIENT, 0, len(reply)) + reply


class ScriptedPeer:
    """`answer` is what goes back to the first request, as raw bytes: whole
    frames, or anything else a broken server may write."""

    def __init__(self, qor, answer: bytes) -> None:
        self.qor = qor
        self.failure = None
        # The frames the client sent after its first request, in order.
        self.received_after_first = []
        self._listener = socket.create_server(("127.0.0.1", 0))
        self._listener.settimeout(0.2)
        self._stopped = threading.Event()
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, args=(answer,), daemon=True)
        self._thread.start()

    def _serve(self, answer: bytes) -> None:
        qor = self.qor
        try:
            connection = self._accept()
            if connection is None:
                return
            with connection:
                connection.settimeout(60)
                end = qor_wire.WireClient.__new__(qor_wire.WireClient)
                end.qor, end.sock = qor, connection
                login = end.recv_frame()
                assert login is not None and (login.type, login.tag) == (qor_wire.TYPE_IDENT, qor_wire.TAG_IDENT)
                accepted = qor.IdentExchange(
                    disposition=qor.Disposition(severity=qor.Disposition.NORMAL, reason=qor.Disposition.OK),
                    uuid="peer-session", username="tester")
                end.send_frame(qor_wire.TYPE_IDENT, qor_wire.TAG_IDENT, accepted.SerializeToString())
                request = end.recv_frame()
                assert request is not None and (request.type, request.tag) == (qor_wire.TYPE_REQUEST,
                                                                               qor_wire.TAG_CLIENT)
                end.send_raw(answer)
                while (frame := end.recv_frame()) is not None:
                    self.received_after_first.append(frame)
        except Exception as error:  # reported by finish()
            self.failure = error
        finally:
            self._listener.close()

    def _accept(self):
        # A client that ends before it connects leaves no one to wait for.
        while not self._stopped.is_set():
            try:
                return self._listener.accept()[0]
            except TimeoutError:
                continue
        return None

    def finish(self):
        """After the client's end: the peer's own failure, or None."""
        self._stopped.set()
        self._thread.join(60)
        return self.failure
