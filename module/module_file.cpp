// The module file: what the host loads. The descriptor and the server registry are added here.
