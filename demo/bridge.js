// call(method, params): a request to the host, answered through window._rpc[id].resolve.
let lastRequestId = 0;

function call(method, params = [], timeout = 5000) {
  const id = ++lastRequestId;
  window._rpc = window._rpc || {};
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      delete window._rpc[id];
      reject(new Error(`no answer to ${method} within ${timeout} ms`));
    }, timeout);
    window._rpc[id] = {
      resolve: (answer) => {
        clearTimeout(timer);
        resolve(answer);
      },
    };
    window.external.invoke(JSON.stringify({ id, method, params }));
  });
}
