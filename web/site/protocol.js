// The page's side of the worker that searches the user's own lists.
//
// The protocol, each message an object:
//   page → worker  { id, use: [File…], module }  the lists to search from now
//                                           on, and the page's compiled module
//                  { id, args: [string…] }  run the program with these arguments
//   worker → page  { id, reading: name }    reading that list, which may take a while
//                  { id, result: { status, out, err } }  the run's exit status and bytes
//                  { id, error: string }    the call failed (the message says why)
// Every call gets exactly one result or error. When the worker itself
// fails (its script can't load, or it throws outside a call), every call
// still pending is rejected with that failure, and so is every later call:
// the page offers to start a new worker.
export class Channel {
  constructor(url) {
    this.next = 1;
    this.pending = new Map();
    this.failure = null;
    this.worker = new Worker(url, { type: 'module' });
    this.worker.onmessage = ({ data }) => {
      const call = this.pending.get(data.id);
      if (!call) return;
      if (data.reading !== undefined) {
        call.onReading?.(data.reading);
        return;
      }
      this.pending.delete(data.id);
      if (data.error !== undefined) call.reject(new Error(data.error));
      else call.resolve(data.result);
    };
    const fail = (why) => {
      this.failure ??= new Error(why);
      for (const call of this.pending.values()) call.reject(this.failure);
      this.pending.clear();
    };
    this.worker.onerror = (event) => {
      event.preventDefault?.();
      fail(event.message || 'the search could not be started');
    };
    this.worker.onmessageerror = () => fail('a message from the search could not be read');
  }

  // Sends message; onReading(name) hears of each list read for it.
  call(message, onReading) {
    if (this.failure) return Promise.reject(this.failure);
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, onReading });
      this.worker.postMessage({ id, ...message });
    });
  }

  close() {
    this.worker.terminate();
    this.failure ??= new Error('closed');
    for (const call of this.pending.values()) call.reject(this.failure);
    this.pending.clear();
  }
}
