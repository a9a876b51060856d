"""What an action handler sees: its request and the means to answer it.

A handler runs on the connection's action thread while the connection's
reader thread goes on reading frames, so that a stop command or a data answer
reaches the action while it runs.
"""

import queue
import threading

import replies
from framing import TAG_CLIENT, TAG_DATA, TYPE_REQUEST, TYPE_RESPONSE, FrameError

# Upper bounds for what a handler may wait for, so that no action outlives
# the tests that started it.
MAX_SLEEP_SECONDS = 600.0
MAX_DATA_WAIT_SECONDS = 600.0


class ConnectionLost(Exception):
    """The connection went away (or was dropped on purpose) while the action ran."""


class ActionError(Exception):
    """Ends the action with an ERROR disposition carrying this text."""

    def __init__(self, status: str, reason: str = "EXCEPTION", code: int | None = None) -> None:
        super().__init__(status)
        self.status = status
        self.reason = reason
        self.code = code


class ActionContext:
    def __init__(self, connection, request) -> None:
        self._connection = connection
        self.request = request
        self.qor = connection.qor
        self.session = connection.session
        self.connection_id = connection.connection_id
        self.finished = False
        self._stop_asked = threading.Event()
        # Set by a stop command and by the end of the connection: whatever
        # the action waits for, either one ends the wait.
        self._wake = threading.Event()
        self._data_answers: queue.Queue = queue.Queue()
        self._lost = False

    # -- what the connection's reader thread calls

    def ask_stop(self) -> None:
        self._stop_asked.set()
        self._wake.set()

    def deliver_data(self, response) -> None:
        self._data_answers.put(response)

    def connection_lost(self) -> None:
        self._lost = True
        self._wake.set()
        self._data_answers.put(None)

    # -- what a handler calls

    @property
    def stopped(self) -> bool:
        """True once the client sent the stop command for this action."""
        return self._stop_asked.is_set()

    def respond(self, *, results=(), log=(), disposition=None, performance=None, updateflags=None) -> None:
        """Send one response; one with a disposition is the action's last."""
        if self.finished:
            raise RuntimeError("the action already sent its disposition")
        response = self.qor.Response()
        response.results.extend(results)
        response.log_messages.extend(replies.log_message(self.qor, level, text) for level, text in log)
        if disposition is not None:
            response.disposition.CopyFrom(disposition)
        if performance is not None:
            response.performance.CopyFrom(performance)
        if updateflags is not None:
            response.updateflags = updateflags
        payload = response.SerializeToString()
        try:
            self._connection.send(TYPE_RESPONSE, TAG_CLIENT, payload)
        except FrameError as error:
            raise ActionError("The response is larger than a frame may be") from error
        if disposition is not None:
            self.finished = True

    def log(self, level, text: str) -> None:
        """Send a response holding one log message and no disposition."""
        self.respond(log=[(level, text)])

    def finish(self, severity="NORMAL", reason="OK", status=None, code=None, debug=None, **parts) -> None:
        """Send the last response of the action: its disposition and any other parts."""
        disposition = replies.disposition(self.qor, severity, reason, status, code, debug)
        self.respond(disposition=disposition, **parts)

    def sleep(self, seconds: float) -> bool:
        """Wait up to `seconds`; True when a stop command ended the wait early."""
        self._wake.wait(min(max(seconds, 0.0), MAX_SLEEP_SECONDS))
        self._raise_if_lost()
        return self.stopped

    def request_data(self, parameters=(), timeout: float = 30.0):
        """Send a data request and wait for the client's data answer (a qor.Response)."""
        self.send_data_request(parameters)
        try:
            answer = self._data_answers.get(timeout=min(max(timeout, 0.0), MAX_DATA_WAIT_SECONDS))
        except queue.Empty:
            raise ActionError("No data answer came in time", reason="NETWORK") from None
        if answer is None:
            raise ConnectionLost("connection closed while waiting for data")
        return answer

    def send_data_request(self, parameters=()) -> None:
        """Send a data request that expects no answer, such as one that ends the data."""
        request = self.qor.Request(action_name=self.request.action_name)
        request.parameters.extend(parameters)
        self._connection.send(TYPE_REQUEST, TAG_DATA, request.SerializeToString())

    def drop(self) -> None:
        """Close the connection at once, without a disposition; the handler ends here."""
        self._connection.close("dropped by the action")
        raise ConnectionLost("dropped by the action")

    def _raise_if_lost(self) -> None:
        if self._lost:
            raise ConnectionLost("connection closed")
